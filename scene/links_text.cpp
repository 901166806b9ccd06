// The links-text reader: bounded line by line, groups found by matching
// brackets, numbers read with strtof/strtol over bounded copies; a line
// whose rules cannot all be read builds nothing and ends the reading.
#include "scene/links_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace links_text {

namespace {

bool has(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }

// The text between the first `open` at or after `from` and its matching
// `close` (nested pairs counted); false when there is none.
bool group(const std::string& line, size_t from, char open, char close, std::string& out, size_t* end = nullptr) {
  const size_t start = line.find(open, from);
  if (start == std::string::npos) return false;
  int depth = 0;
  for (size_t k = start; k < line.size(); k++) {
    if (line[k] == open) depth++;
    else if (line[k] == close && --depth == 0) {
      out = line.substr(start + 1, k - start - 1);
      if (end) *end = k;
      return true;
    }
  }
  return false;
}

std::vector<std::string> tokens(const std::string& s) {
  std::vector<std::string> out;
  size_t k = 0;
  while (k < s.size()) {
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) k++;
    const size_t start = k;
    while (k < s.size() && s[k] != ' ' && s[k] != '\t') k++;
    if (k > start) out.push_back(s.substr(start, k - start));
  }
  return out;
}

bool whole_float(const std::string& t, float& v) {
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtof(t.c_str(), &end);
  return end && *end == 0 && errno == 0 && std::isfinite(v);
}

bool whole_int(const std::string& t, int& v) {
  if (t.empty()) return false;
  for (size_t k = 0; k < t.size(); k++)
    if (!(t[k] >= '0' && t[k] <= '9') && !(k == 0 && (t[k] == '-' || t[k] == '+'))) return false;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(t.c_str(), &end, 10);
  if (!end || *end || errno || n < -2147483647L || n > 2147483647L) return false;
  v = (int)n;
  return true;
}

bool three_floats(const std::string& s, float* out) {
  const std::vector<std::string> t = tokens(s);
  if (t.size() != 3) return false;
  for (int k = 0; k < 3; k++)
    if (!whole_float(t[(size_t)k], out[k])) return false;
  return true;
}

bool is_spring(Rule r) { return r == Rule::SSPRING || r == Rule::DSPRING; }
bool is_pivot(Rule r) { return r == Rule::SPIVOT || r == Rule::DPIVOT; }
bool is_d(Rule r) { return r >= Rule::DLINK; }

// One rule of a line into a request; false when it cannot be read.
bool read_rule(const std::string& line, Rule rule, Request& q) {
  q.rule = rule;
  q.relative = has(line, "REL");
  bool param = is_spring(rule);
  if (is_pivot(rule)) {
    if (has(line, "DPIVOTX")) q.axis[0] = 1;
    else if (has(line, "DPIVOTY")) q.axis[1] = 1;
    else if (has(line, "DPIVOTZ")) q.axis[2] = 1;
    else if (has(line, "DPIVOT")) param = true;
    else return false;  // a SPIVOT line names no axis
  }
  std::string first;
  size_t firstEnd = 0;
  const bool haveFirst = group(line, 0, '(', ')', first, &firstEnd);
  if (param) {
    if (is_spring(rule)) {
      float k;
      const std::vector<std::string> t = tokens(first);
      if (haveFirst && t.size() == 1 && whole_float(t[0], k)) q.stiffness = k;
    } else if (!haveFirst || !three_floats(first, q.axis)) {
      return false;
    }
  }
  if (is_d(rule)) {
    std::string p;
    const std::vector<std::string> t = group(line, 0, '[', ']', p) ? tokens(p) : std::vector<std::string>();
    if (t.size() != 1 || !whole_int(t[0], q.partner) || q.partner < 0) return false;
  }
  std::string anchor;
  if (param) {
    if (haveFirst) group(line, firstEnd + 1, '(', ')', anchor);
  } else if (haveFirst) {
    anchor = first;
  }
  if (has(line, "XYZ")) {
    q.anchor = Anchor::POINT;
    return three_floats(anchor, q.point);
  }
  if (has(anchor, "MIDDLE")) {
    q.anchor = Anchor::MIDDLE;
    return true;
  }
  if (has(anchor, "THIS")) {
    q.anchor = Anchor::THIS;
    return true;
  }
  q.anchor = Anchor::VERTICES;
  for (const std::string& t : tokens(anchor)) {
    int n;
    if (!whole_int(t, n) || n < 0) return false;
    for (int seen : q.vertices)
      if (seen == n) return false;  // a vertex listed twice
    q.vertices.push_back(n);
  }
  return !q.vertices.empty();
}

const struct {
  const char* word;
  Rule rule;
} kRules[] = {{"SLINK", Rule::SLINK},   {"SPIVOT", Rule::SPIVOT}, {"SSPRING", Rule::SSPRING}, {"DLINK", Rule::DLINK},
              {"DPIVOT", Rule::DPIVOT}, {"DBALL", Rule::DBALL},   {"DSPRING", Rule::DSPRING}};

}  // namespace

Reading Read(const char* text, size_t length) {
  Reading r;
  if (!text) return r;
  size_t at = 0;
  int number = 0;
  while (at < length && text[at]) {
    size_t end = at;
    while (end < length && text[end] && text[end] != '\n') end++;
    number++;
    if (end - at > kMaxLine) {
      r.cut = true;
      break;
    }
    const std::string line(text + at, end - at);
    at = end < length && text[end] == '\n' ? end + 1 : end;
    std::vector<Request> made;
    bool bad = false;
    for (const auto& k : kRules) {
      if (!has(line, k.word)) continue;
      // The axis word of a SPIVOT line is not a rule of its own.
      if (k.rule == Rule::DPIVOT && has(line, "SPIVOT")) continue;
      Request q;
      q.line = number;
      if (!read_rule(line, k.rule, q)) {
        bad = true;
        break;
      }
      made.push_back(std::move(q));
    }
    if (bad) {
      r.badLine = number;
      break;
    }
    for (Request& q : made) r.requests.push_back(std::move(q));
  }
  return r;
}

}  // namespace links_text
