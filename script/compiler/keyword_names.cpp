// Names that hold a keyword, told as such.
#include "script/compiler/keyword_names.h"

#include <cctype>
#include <cstring>

#include "script/compiler/conditional_lines.h"
#include "script/compiler/rsscript.h"

namespace script_detail {

namespace {

bool name_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Keyword {
  const char* text;  // as the reader looks for it
  const char* word;
  const char* taken_for;
};

// The reader's order, after the heads and labels a statement starts with.
constexpr Keyword KEYWORDS[] = {
    {"switch ", "switch", "a switch"}, {"case ", "case", "a case label"}, {"break;", "break", "a break"},
    {"for ", "for", "a for loop"},     {"for(", "for", "a for loop"},      {"while", "while", "a while loop"},
    {"else", "else", "an else"},       {"if ", "if", "an if"},             {"return ", "return", "a return"},
    {"return;", "return", "a return"}};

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

// The first keyword the statement holds decides it: told when it stands
// in a name. `at` is where it stands, npos for none.
KeywordName first_keyword(const std::string& s, size_t& at) {
  at = std::string::npos;
  for (const Keyword& k : KEYWORDS) {
    const int p = RSScript::rs_i_str_matchg(s.c_str(), k.text);
    if (p < 0) continue;
    at = size_t(p);
    return inside_name(s, at, k) ? told(s, at, k) : KeywordName{};
  }
  return {};
}

// The statement after a label on its line is read as one of its own.
KeywordName after_label(const std::string& s, size_t from) {
  const size_t colon = s.find(':', from);
  if (colon == std::string::npos) return {};
  KeywordName r = FindKeywordInName(s.substr(colon + 1));
  r.at += colon + 1;
  return r;
}

}  // namespace

const char* LeadingHead(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return nullptr;
  static const struct {
    const char* word;
    const char* after;
    bool alone;  // the word may end the statement
  } heads[] = {{"if", " \t", false},    {"switch", " \t(", false}, {"case", " \t(-+", false}, {"default", " \t:", false},
               {"for", " \t(", false}, {"while", " \t(", false},  {"else", " \t{\r\n", true}};
  for (const auto& h : heads) {
    const size_t n = strlen(h.word);
    if (s.compare(a, n, h.word) != 0) continue;
    const char next = a + n < s.size() ? s[a + n] : 0;
    if (next ? strchr(h.after, next) != nullptr : h.alone) return h.word;
  }
  return nullptr;
}

KeywordName FindKeywordInName(const std::string& s) {
  if (ReadDirective(s.c_str()).word != DirectiveWord::NONE) return {};
  if (const char* head = LeadingHead(s)) {
    const bool label = strcmp(head, "case") == 0 || strcmp(head, "default") == 0;
    return label ? after_label(s, s.find_first_not_of(" \t\r\n")) : KeywordName{};
  }
  size_t at = 0;
  const KeywordName r = first_keyword(s, at);
  if (r.message.empty() && at != std::string::npos && s.compare(at, 5, "case ") == 0) return after_label(s, at);
  return r;
}

}  // namespace script_detail
