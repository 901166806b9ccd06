// Names that hold a keyword, told as such.
#include "script/compiler/keyword_names.h"

#include <cctype>
#include <cstring>
#include <iterator>

#include "script/compiler/rsscript.h"

namespace script_detail {

namespace {

bool name_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Keyword {
  const char* text;  // as the reader looks for it
  const char* word;
  const char* taken_for;
};

// The reader's order: a switch, a case label, then (after the heads a
// statement starts with) the other keywords.
constexpr Keyword BEFORE_HEADS[] = {{"switch ", "switch", "a switch"}, {"case ", "case", "a case label"}};
constexpr Keyword AFTER_HEADS[] = {
    {"break;", "break", "a break"}, {"for ", "for", "a for loop"}, {"for(", "for", "a for loop"},
    {"while", "while", "a while loop"}, {"else", "else", "an else"}, {"if ", "if", "an if"},
    {"return ", "return", "a return"}, {"return;", "return", "a return"}};

// The keyword at `at` is part of a longer name: a name character before
// it, or one right after its word.
bool inside_name(const std::string& s, size_t at, const Keyword& k) {
  const size_t end = at + strlen(k.word);
  return (at > 0 && name_char(s[at - 1])) || (end < s.size() && name_char(s[end]));
}

KeywordName told(const std::string& s, size_t at, const Keyword& k) {
  size_t a = at, z = at + strlen(k.word);
  while (a > 0 && name_char(s[a - 1])) a--;
  while (z < s.size() && name_char(s[z])) z++;
  KeywordName r;
  r.name = s.substr(a, z - a);
  r.at = a;
  r.message = "the name '" + r.name + "' holds the keyword '" + k.word + "', which the reader takes for " +
              k.taken_for + ": rename it";
  return r;
}

// The first of `list` the statement holds decides it: told when it
// stands in a name. `found` says whether one was held at all.
KeywordName first_of(const std::string& s, const Keyword* list, size_t n, bool& found, size_t& at) {
  for (size_t i = 0; i < n; i++) {
    const int p = RSScript::rs_i_str_matchg(s.c_str(), list[i].text);
    if (p < 0) continue;
    found = true;
    at = size_t(p);
    return inside_name(s, at, list[i]) ? told(s, at, list[i]) : KeywordName{};
  }
  found = false;
  return {};
}

}  // namespace

const char* LeadingHead(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return nullptr;
  static const struct {
    const char* word;
    const char* after;
    bool alone;  // the word may end the statement
  } heads[] = {{"if", " \t", false}, {"for", " \t(", false}, {"while", " \t(", false}, {"else", " \t{\r\n", true}};
  for (const auto& h : heads) {
    const size_t n = strlen(h.word);
    if (s.compare(a, n, h.word) != 0) continue;
    const char next = a + n < s.size() ? s[a + n] : 0;
    if (next ? strchr(h.after, next) != nullptr : h.alone) return h.word;
  }
  return nullptr;
}

KeywordName FindKeywordInName(const std::string& s) {
  for (const char* d : {"#ifdef ", "#ifndef ", "#elseif", "#endif"})
    if (s.find(d) != std::string::npos) return {};
  bool found = false;
  size_t at = 0;
  KeywordName r = first_of(s, BEFORE_HEADS, std::size(BEFORE_HEADS), found, at);
  if (found) {
    // A case label's statement on its line is read as a statement of its own.
    const size_t colon = s.find(':');
    if (!r.message.empty() || strncmp(s.c_str() + at, "case", 4) != 0 || colon == std::string::npos) return r;
    r = FindKeywordInName(s.substr(colon + 1));
    r.at += colon + 1;
    return r;
  }
  if (LeadingHead(s)) return {};
  return first_of(s, AFTER_HEADS, std::size(AFTER_HEADS), found, at);
}

}  // namespace script_detail
