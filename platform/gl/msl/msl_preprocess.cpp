#include "platform/gl/msl/msl_internal.h"

namespace msl {

// ---------------------------------------------------------------------------
// The preprocessor lines the translator writes, resolved over the whole text
// in order, as the Metal compiler would: "#ifndef NAME" / "#ifdef NAME" ...
// "#endif" keep or drop the lines between them; "#define NAME" (no value)
// only marks a name; "#define NAME TYPE" names a type, replaced in the lines
// that follow; "#undef NAME" ends either. Other defines and undefines stay
// for the parser. "#if", "#elif" and "#else" are not written, so refused.

std::string replace_words(const std::string& s, const std::map<std::string, std::string>& words) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (!is_ident_start(s[i]) || (i > 0 && is_ident_char(s[i - 1]))) {
      out += s[i++];
      continue;
    }
    size_t b = i;
    while (i < s.size() && is_ident_char(s[i])) i++;
    std::string word = s.substr(b, i - b);
    auto it = words.find(word);
    out += it == words.end() ? word : it->second;
  }
  return out;
}

void preprocess(std::vector<Line>& lines) {
  std::set<std::string> marks;                      // names defined without a value
  std::map<std::string, std::string> type_names;    // "#define AU2 uint2"
  std::vector<bool> keep = {true};                  // one entry per open #if
  std::vector<int> opened;                          // line of each open #if
  std::vector<Line> out;
  std::set<std::string> defined;
  for (const Line& l : lines) {
    const std::string& s = l.text;
    bool directive = !s.empty() && s[0] == '#';
    std::string word, rest;
    if (directive) {
      size_t sp = s.find(' ');
      word = s.substr(0, sp);
      rest = sp == std::string::npos ? "" : trim(s.substr(sp + 1));
    }
    if (word == "#ifndef" || word == "#ifdef") {
      if (!is_identifier(rest)) throw Failure{"bad " + word + " name", l.number};
      bool set = defined.count(rest) > 0;
      keep.push_back(keep.back() && (word == "#ifdef" ? set : !set));
      opened.push_back(l.number);
      continue;
    }
    if (word == "#endif") {
      if (opened.empty()) throw Failure{"#endif without #ifndef", l.number};
      keep.pop_back();
      opened.pop_back();
      continue;
    }
    if (word == "#if" || word == "#elif" || word == "#else")
      throw Failure{"unsupported preprocessor line", l.number};
    if (!keep.back()) continue;
    if (word == "#define") {
      size_t sp = rest.find(' ');
      std::string name = rest.substr(0, sp);
      std::string value = sp == std::string::npos ? "" : trim(rest.substr(sp + 1));
      if (!is_identifier(name)) throw Failure{"bad #define name", l.number};
      defined.insert(name);
      if (value.empty()) {
        marks.insert(name);
        continue;
      }
      if (find_type(value)) {
        type_names[name] = value;
        continue;
      }
    } else if (word == "#undef") {
      defined.erase(rest);
      if (marks.erase(rest) || type_names.erase(rest)) continue;
    }
    out.push_back({type_names.empty() ? s : replace_words(s, type_names), l.number});
  }
  if (!opened.empty()) throw Failure{"#ifndef without #endif", opened.back()};
  lines = std::move(out);
}

}  // namespace msl
