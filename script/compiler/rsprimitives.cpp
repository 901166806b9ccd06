// The text primitives of the script readers: cleaning, searching outside
// strings and brackets, extraction, operator splits, tests and listings.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/compiler/compiler_internal.h"
#include "script/compiler/quote_scan.h"
#include "script/compiler/rsscript.h"

const char* const sOP[14] = {"", "==", "<=", ">=", "<", ">", "++",
                             "--", "+=", "-=", "*=", "/=", "=", "~"};

namespace {

// The quote states of the cleaners: the one rule of quote_scan.h.
struct Quotes : QuoteScan {
  void see(char c) { quoted(c); }
};

char* dup_block(const std::string& s) {
  size_t size = s.size() + 1 < 256 ? 256 : s.size() + 1;
  char* b = static_cast<char*>(calloc(size, 1));
  if (b) memcpy(b, s.data(), s.size());
  return b;
}

// What a cleaner does with one character, given the quote states.
enum Keep { DROP, KEEP, SPACE };

// The cleaner's rule for every character, given the quote states. An
// escape is kept as written, to be read where its text becomes a value
// (TextLiteralValue). Writing never overtakes reading, so it is in place.
template <class Rule>
void clean(char* text, bool track_quotes, Rule rule) {
  if (!text) return;
  Quotes q;
  size_t w = 0;
  for (size_t r = 0; text[r];) {
    const char c = text[r];
    if (track_quotes) q.see(c);
    switch (rule(c, q)) {
      case KEEP: text[w++] = c; break;
      case SPACE: text[w++] = ' '; break;
      case DROP: break;
    }
    r++;
  }
  text[w] = 0;
}

int find_closing(const char* text, int open, char o, char c) {
  int depth = 0;
  for (int i = open; text[i]; i++) {
    if (text[i] == o) depth++;
    else if (text[i] == c && --depth == 0) return i;
  }
  return -1;
}

// Matching ')' for the '(' at open, the parentheses of quoted texts and
// characters not counted.
int find_closing_quoted(const char* text, int open) {
  int depth = 0;
  for (int i = open; text[i]; i += script_detail::source_unit_width(text, i, INT_MAX)) {
    if (text[i] == '(') depth++;
    else if (text[i] == ')' && --depth == 0) return i;
  }
  return -1;
}

// Span bounds clipped to the text's terminator.
int span_end(const char* text, int start, int len) {
  if (start < 0 || len <= 0) return start;
  int end = start;
  while (end < start + len && text[end]) end++;
  return end;
}

}  // namespace

// ---- cleaning ----
void RSScript::rs_str_clean(char* text) {
  clean(text, true, [](char c, const Quotes& q) {
    if (c == '\r' || c == '\n') return DROP;
    if ((c == ' ' || c == '\t') && q.outside()) return DROP;
    return KEEP;
  });
}

void RSScript::rs_str_clean_gui(char* text) {
  clean(text, true, [](char c, const Quotes& q) {
    if (c == ' ' && q.outside()) return DROP;
    if ((c == '\t' || c == '\r' || c == '\n') && !q.dq) return DROP;
    return KEEP;
  });
}

void RSScript::rs_str_clean2(char* text) {
  clean(text, false, [](char c, const Quotes&) {
    if (c == '\r' || c == '\n') return DROP;
    return c == '\t' ? SPACE : KEEP;
  });
}

void RSScript::rs_str_clean21(char* text) {
  bool started = false;
  clean(text, false, [&started](char c, const Quotes&) {
    if (c == '\r' || c == '\n') return DROP;
    if (c == '\t') return started ? SPACE : DROP;
    if (c != ' ') started = true;
    return KEEP;
  });
}

void RSScript::rs_str_clean00(char* text) {
  bool equals = false;
  clean(text, true, [&equals](char c, const Quotes& q) {
    if (c == '\r' || c == '\n') return DROP;
    if (c == '=' && q.outside()) equals = true;
    if ((c == ' ' || c == '\t') && q.outside() && equals) return DROP;
    return KEEP;
  });
}

void RSScript::rs_str_cleat_char10(char* text) {
  if (!text) return;
  size_t w = 0;
  for (size_t r = 0; text[r]; r++)
    if (text[r] != '\n') text[w++] = text[r];
  text[w] = 0;
}

void RSScript::rs_str_upcase(char* text) {
  if (!text) return;
  for (; *text; text++)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

char* RSScript::rs_str_add_parentheses(const char* text) {
  size_t n = text ? strlen(text) : 0;
  char* s = memstring(n + 2);
  if (!s) return nullptr;
  s[0] = '(';
  if (n) memcpy(s + 1, text, n);
  s[n + 1] = ')';
  return s;
}

int RSScript::rs_str_remove_apostrophs(const char* text, char* dst) {
  // The quotes stay, what they hold goes.
  int w = 0;
  Quotes q;
  for (int i = 0; text && text[i]; i++) {
    const char c = text[i];
    const bool was_outside = q.outside();
    if (!q.quoted(c) || was_outside || q.outside()) dst[w++] = c;
  }
  dst[w] = 0;
  return w;
}

// ---- character search ----
int RSScript::rs_str_char(const char* text, char ch) {
  if (!text) return -1;
  const char* p = strchr(text, ch);
  return (p && ch) ? static_cast<int>(p - text) : -1;
}

int RSScript::rs_str_char_from(const char* text, int from, char ch) {
  if (!text || from < 0) return -1;
  int n = static_cast<int>(strlen(text));
  if (from >= n) from = n - 1;
  for (int i = from; i >= 0; i--)
    if (text[i] == ch) return i;
  return -1;
}

int RSScript::rs_str_char_count(const char* text, char ch) {
  int n = 0;
  for (; text && *text; text++) n += *text == ch;
  return n;
}

int RSScript::rs_str_char_gui(const char* text, char ch) {
  if (!text) return -1;
  Quotes q;
  for (int i = 0; text[i]; i++) {
    const char c = text[i];
    if (!q.quoted(c) && c == ch) return i;
  }
  return -1;
}

int RSScript::rs_str_char_gui2(const char* text, char ch) {
  if (!text) return -1;
  Quotes q;
  int depth = 0;
  for (int i = 0; text[i]; i++) {
    const char c = text[i];
    if (q.quoted(c)) continue;
    if (c == '{') depth++;
    else if (c == '}') depth--;
    if (c == ch && depth == 0) return i;
  }
  return -1;
}

// A ')' leaves its group before the test and a '(' enters after it, so the
// ')' closing a first-level group and a first-level '(' are both found.
int RSScript::rs_str_char_prths(const char* text, char ch) {
  if (!text) return -1;
  int depth = 0;
  for (int i = 0; text[i]; i++) {
    char c = text[i];
    if (c == ')') depth--;
    if (c == ch && depth == 0) return i;
    if (c == '(') depth++;
  }
  return -1;
}

int RSScript::rs_str_char_prths_guil(const char* text, char ch) {
  if (!text) return -1;
  int depth = 0;
  Quotes q;
  for (int i = 0; text[i]; i++) {
    const char c = text[i];
    const bool quoted = q.quoted(c);
    if (!quoted) {
      if (c == '(') depth++;
      else if (c == ')') depth--;
    }
    if (c == ch && !quoted && depth == 0) return i;
  }
  return -1;
}

int RSScript::rs_str_char_prths_from(char* text, int from, char ch) {
  if (!text || from < 0) return -1;
  int n = static_cast<int>(strlen(text));
  if (from >= n) from = n - 1;
  Quotes q;
  int depth = 0;
  for (int i = from; i >= 0; i--) {
    if (i >= 2 && text[i - 1] == '\\') {
      text[i] = '\'';
      continue;
    }
    char c = text[i];
    q.see(c);
    if (!q.dq) {
      if (c == ')') depth++;
      else if (c == '(') depth--;
    }
    if (c == ch && depth == 0 && q.outside()) return i;
  }
  return -1;
}

int RSScript::rs_str_charprthsgui(const char* text, char ch) {
  if (!text) return -1;
  int depth = 0;
  Quotes q;
  for (int i = 0; text[i]; i++) {
    const char c = text[i];
    if (q.quoted(c)) continue;
    if (c == ch && depth == 0) return i;
    if (c == '(') depth++;
    else if (c == ')') depth--;
    if (c == 'T' && text[i + 1]) i++;
  }
  return -1;
}

int RSScript::rs_str_charprthsgui_e(const char* text, char ch) {
  if (!text) return -1;
  int depth = 0;
  for (int i = 0; text[i]; i += script_detail::unit_width(text, i, INT_MAX)) {
    const char c = text[i];
    if (c == '(') depth++;
    else if (c == ')') depth--;
    if (c == ch && depth == 0) return i;
  }
  return -1;
}

int RSScript::rs_str_char_fn_left(const char* text) {
  int semi = rs_str_char(text, ';');
  if (semi < 0) return -1;
  // Read backward over the text with its quotes' contents masked: a
  // bracket inside a quote is none.
  const std::string masked = script_detail::quotes_masked(std::string(text, size_t(semi)));
  int depth = 0;
  for (int i = semi - 1; i >= 0; i--) {
    const char c = masked[size_t(i)];
    if (c == ')') depth++;
    else if (c == '(' && --depth == 0) return i;
  }
  return 0;
}

int RSScript::rs_str_pos_after_char(const char* text, char ch) {
  int p = rs_str_char(text, ch);
  return p < 0 ? -1 : p + 1;
}

bool RSScript::rs_str_return_string_apostrophes(const char* text) {
  return rs_str_char(text, '"') >= 0;
}

int RSScript::rs_str_getpos_last_string(const char* text) {
  if (!text) return -1;
  int at = -1;
  for (int i = 0; text[i]; i++)
    if (text[i] == ' ' || text[i] == '*') at = i + 1;
  return at;
}

namespace {

int left_word(const char* text, char ch, const char* delimiters, int first) {
  int last = RSScript::rs_str_char_from(text, text ? static_cast<int>(strlen(text)) : 0, ch);
  if (last < 0) return -1;
  for (int i = last - 1; i >= first; i--)
    if (strchr(delimiters, text[i])) return i + 1;
  return 0;
}

// The text between the first quote character and its closing one (by the
// one rule: "a\"b" holds a\"b), taken as it stands; false when either
// quote is missing.
bool between_quotes(const char* text, char quote, const char*& inside, size_t& n) {
  int open = RSScript::rs_str_char(text, quote);
  if (open < 0) return false;
  bool closed = false;
  const size_t end = QuotedEnd(text, size_t(open), static_cast<size_t>(-1), &closed);
  if (!closed) return false;
  inside = text + open + 1;
  n = end - size_t(open) - 2;
  return true;
}

// The value of the first text literal in the text (from its first double
// quote), its escapes read as C reads them; false when there is none, or
// when it has no closing quote and `closed` asks for one.
bool quoted_value(const char* text, std::string& value, bool closed = true) {
  const int open = RSScript::rs_str_char(text, '"');
  if (open < 0) return false;
  bool ends = false;
  const size_t end = QuotedEnd(text, static_cast<size_t>(open), static_cast<size_t>(-1), &ends);
  if (closed && !ends) return false;
  const size_t inside = end - static_cast<size_t>(open) - (ends ? 2 : 1);
  DecodeTextLiteral(text + open + 1, inside, value);
  return true;
}

}  // namespace

int RSScript::rs_str_return_ptr_left_char(const char* text, char ch) {
  return left_word(text, ch, "\t *=", 0);
}

int RSScript::rs_str_return_ptr_left_char2(const char* text, char ch) {
  int r = left_word(text, ch, "\t &(*+,-./<>|=", 1);
  return r < 0 ? 0 : r;
}

int RSScript::rs_str_return_ptr_left_char_nostar(const char* text, char ch) {
  return left_word(text, ch, " =", 0);
}

// ---- spans of encoded text ----
int RSScript::poslenrs_str_char(const char* text, int start, int len, char ch) {
  if (!text || start < 0) return -1;
  int end = span_end(text, start, len);
  for (int i = start; i < end; i++) {
    if (text[i] == ch) return i;
    if (text[i] == 'T') i++;
  }
  return -1;
}

int RSScript::poslenrs_str_charX(const char* text, int start, int len, char ch) {
  return poslenrs_str_char2(text, start, len, ch, ch);
}

int RSScript::poslenrs_str_char2(const char* text, int start, int len, char ch1, char ch2) {
  if (!text || start < 0) return -1;
  int end = span_end(text, start, len);
  int depth = 0;
  for (int i = start; i < end; i++) {
    char c = text[i];
    if (c == '(') depth++;
    else if (c == ')') depth--;
    if (depth == 0) {
      if (c == ch1) return i;
      if (c == ch2) return i - 10000;
    }
    if (c == 'T') i++;
  }
  return -1;
}

int RSScript::poslenrs_str_char_prths(const char* text, int start, int len) {
  if (!text || start < 0) return -1;
  int end = span_end(text, start, len);
  int depth = 0;
  bool open = false;
  for (int i = start; i < end; i += script_detail::unit_width(text, i, end)) {
    char c = text[i];
    if (c == '(') {
      depth++;
      open = true;
    } else if (c == ')' && open && --depth == 0) {
      return i;
    }
  }
  return -1;
}

int RSScript::poslenrs_str_chartutu(const char* text, int start, int len, char ch) {
  if (!text || start < 0) return -1;
  int end = span_end(text, start, len);
  int depth = 0;
  for (int i = start; i < end; i++) {
    char c = text[i];
    if (c == '(' && ch != '(') depth++;
    else if (c == ')' && ch != ')') depth--;
    if (c == ch && depth == 0) return i;
    if (c == 'T') i++;
  }
  return -1;
}

// ---- extraction ----
char* RSScript::rs_str_return_parentheses(const char* text) {
  int open = rs_str_char(text, '(');
  if (open < 0) return nullptr;
  int close = find_closing_quoted(text, open);
  if (close < 0) return nullptr;
  return Put(buf->bracket, text + open + 1, close - open - 1);
}

char* RSScript::rs_str_return_guillemet(const char* text) {
  std::string value;
  return quoted_value(text, value) ? Put(buf->bracket, value) : nullptr;
}

char* RSScript::rs_str_return_char(const char* text) {
  const char* inside;
  size_t n;
  if (!between_quotes(text, '\'', inside, n)) return nullptr;
  return Put(buf->bracket, inside, n);
}

char* RSScript::rs_str_return_crochets(const char* text) {
  int open = rs_str_char(text, '[');
  if (open < 0) return nullptr;
  int close = find_closing(text, open, '[', ']');
  if (close < 0) return nullptr;
  return Put(buf->bracket, text + open + 1, close - open - 1);
}

char* RSScript::rs_str_return_crochets_dim2(const char* text) {
  int open = rs_str_char(text, '[');
  if (open < 0) return nullptr;
  int close = find_closing(text, open, '[', ']');
  if (close < 0) return nullptr;
  int open2 = rs_str_char(text + close + 1, '[');
  if (open2 < 0) return nullptr;
  open2 += close + 1;
  int close2 = find_closing(text, open2, '[', ']');
  if (close2 < 0) return nullptr;
  return Put(buf->bracket2, text + open2 + 1, close2 - open2 - 1);
}

char* RSScript::rs_str_parentheses_return_str(const char* text) {
  int open = rs_str_char(text, '(');
  if (open < 0) return nullptr;
  const char* from = text + open + 1;
  const char* close = strchr(from, ')');
  size_t n = close ? static_cast<size_t>(close - from) : strlen(from);
  return Put(buf->main, from, n);
}

char* RSScript::rs_str_parentheses_return_str2(const char* text) {
  int open = rs_str_char(text, '(');
  if (open < 0) return nullptr;
  int depth = 0;
  for (int i = open; text[i]; i += script_detail::source_unit_width(text, i, INT_MAX)) {
    const char c = text[i];
    if (c == '(') depth++;
    else if (c == ')' && --depth == 0) return Put(buf->main, text + open + 1, i - open - 1);
  }
  return nullptr;
}

char* RSScript::rs_str_parentheses_return_str3(const char* text) {
  int open = rs_str_char(text, '(');
  if (open < 0) return nullptr;
  int depth = 0;
  for (int i = open; text[i]; i += script_detail::source_unit_width(text, i, INT_MAX)) {
    const char c = text[i];
    if (c == '}' || c == ';' || c == '{') return nullptr;
    if (c == '(') depth++;
    else if (c == ')' && --depth == 0) return Put(buf->main, text + open + 1, i - open - 1);
  }
  return nullptr;
}

char* RSScript::rs_str_apostrophes_return_string(const char* text) {
  const char* inside;
  size_t n;
  if (!between_quotes(text, '"', inside, n)) return nullptr;
  return Put(buf->main, inside, n);
}

char* RSScript::rs_str_apostrophes_return_str(const char* text) {
  std::string value;
  return quoted_value(text, value, false) ? Put(buf->main, value) : nullptr;
}

char* RSScript::rs_str_intervals_return_str(const char* text) {
  int open = rs_str_char(text, '[');
  if (open < 0) return nullptr;
  int close = find_closing(text, open, '[', '}');
  if (close < 0) return nullptr;
  return Put(buf->main, text + open + 1, close - open - 1);
}

int RSScript::rs_str_parentheses_end_return_ptr(const char* text) {
  int open = rs_str_char(text, '(');
  return open < 0 ? -1 : find_closing(text, open, '(', ')');
}

int RSScript::rs_str_interval_get_end_ptr(const char* text, int open) {
  if (!text || open < 0 || open >= static_cast<int>(strlen(text)) || text[open] != '[')
    return -1;
  return find_closing(text, open, '[', ']');
}

void RSScript::rs_str_interval_get(const char* text, int* bracket, int* dot) {
  *bracket = rs_str_char(text, '[');
  int first_dot = rs_str_char(text, '.');
  if (*bracket < 0 || (first_dot >= 0 && first_dot < *bracket)) {
    *bracket = -1;
    *dot = first_dot;
    return;
  }
  int close = find_closing(text, *bracket, '[', ']');
  if (close < 0) {
    *dot = -1;
    return;
  }
  int d = rs_str_char(text + close + 1, '.');
  *dot = d < 0 ? -1 : d + close + 1;
}

char* RSScript::rs_str_parse_char(const char* text, int* pos, char ch) {
  if (!text || !pos || *pos < 0) return nullptr;
  int n = static_cast<int>(strlen(text));
  if (*pos >= n) return nullptr;
  int end = *pos;
  while (end < n && text[end] != ch) end++;
  char* r = Put(buf->token, text + *pos, end - *pos);
  *pos = end < n ? end + 1 : end;
  return r;
}

void RSScript::rs_str_cut(const char* src, int start, int n, char* dst) {
  int len = src ? static_cast<int>(strlen(src)) : 0;
  int k = 0;
  if (start >= 0 && start <= len)
    for (; k < n && start + k < len; k++) dst[k] = src[start + k];
  dst[k] = 0;
}

// ---- operators ----
// A "++" or "--" after an '=' belongs to the value (x = 5 - -2; cleaned
// to x=5--2;), not a step of the target: the step is only taken before
// the statement's first '='.
int RSScript::rs_str_return_operator(const char* text) {
  if (rs_str_char(text, ';') < 0) return -1;
  const char* equals = strchr(text, '=');
  for (int code = SOP_FIRST_STATEMENT; code < SOP_COUNT; code++) {
    const char* at = strstr(text, sOP[code]);
    if (!at) continue;
    const bool step = code == 6 || code == 7;
    if (step && equals && equals < at) continue;
    return code;
  }
  return -1;
}

int RSScript::rs_str_test_operateur(const char* text) {
  if (!text) return -1;
  std::string copy(strlen(text) + 1, '\0');
  rs_str_remove_apostrophs(text, copy.data());
  return rs_str_return_operator(copy.c_str());
}

int RSScript::rs_str_return_operator_if(const char* text) {
  if (!text) return -1;
  if (strstr(text, "==")) return 1;
  if (strstr(text, "<=")) return 2;
  if (strstr(text, ">=")) return 3;
  if (strchr(text, '<')) return 4;
  if (strchr(text, '>')) return 5;
  if (strstr(text, "!=")) return 0;
  return -1;
}

char* RSScript::rs_str_return_operator_left(const char* text) {
  if (!text) return nullptr;
  int start = 0;
  while (text[start] == ' ' || text[start] == '\t') start++;
  for (int i = start; text[i]; i++) {
    char c = text[i], n = text[i + 1];
    bool op = c == '=' || c == '<' || c == '>' || c == '~' ||
              ((c == '*' || c == '/') && n == '=') || (c == '+' && (n == '=' || n == '+')) ||
              (c == '-' && (n == '=' || n == '-'));
    if (op) return dup_block(std::string(text + start, i - start));
  }
  return nullptr;
}

namespace {

char* right_of(const char* text, int at) {
  if (at < 0) return nullptr;
  int from = at + 1;
  if (text[from] == '=') from++;
  // The value ends at the first ';' outside quotes (strlen(";")).
  const int semi = RSScript::rs_str_char_gui(text + from, ';');
  size_t n = semi >= 0 ? static_cast<size_t>(semi) : strlen(text + from);
  return dup_block(std::string(text + from, n));
}

// The first '!', '<', '=' or '>' outside quotes.
int split2(const char* text) {
  Quotes q;
  for (int i = 0; text && text[i]; i++) {
    const char c = text[i];
    if (!q.quoted(c) && (c == '!' || c == '<' || c == '=' || c == '>')) return i;
  }
  return -1;
}

}  // namespace

char* RSScript::rs_str_return_operator_right(const char* text) {
  if (!text) return nullptr;
  int at = static_cast<int>(strcspn(text, "<=>~"));
  return text[at] ? right_of(text, at) : nullptr;
}

char* RSScript::rs_str_return_operator_left2(const char* text) {
  int at = split2(text);
  return at < 0 ? nullptr : dup_block(std::string(text, at));
}

char* RSScript::rs_str_return_operator_right2(const char* text) {
  return right_of(text, split2(text));
}

// ---- tests ----
bool RSScript::rs_str_valid(const char* text) {
  return rs_str_char_count(text, '(') == rs_str_char_count(text, ')') &&
         rs_str_char_count(text, '[') == rs_str_char_count(text, ']');
}

bool RSScript::rs_str_parentheses(const char* text) {
  if (!text || text[0] != '(') return false;
  int close = find_closing_quoted(text, 0);
  return close < 0 || text[close + 1] == 0;
}

bool RSScript::rs_str_is_parentheses_englobant(const char* text) {
  if (!text || text[0] != '(') return false;
  int close = find_closing(text, 0, '(', ')');
  return close < 0 || text[close + 1] == 0;
}

bool RSScript::isnumb(const char* text) {
  for (; text && *text; text++)
    if (!((*text >= '0' && *text <= '9') || *text == '-' || *text == '.')) return false;
  return true;
}

namespace {

bool has_outside_quotes(const char* text, char ch) {
  Quotes q;
  for (int i = 0; text && text[i]; i++)
    if (!q.quoted(text[i]) && text[i] == ch) return true;
  return false;
}

}  // namespace

bool RSScript::rs_str_is_begin(const char* text) { return has_outside_quotes(text, '{'); }
bool RSScript::rs_str_is_end(const char* text) { return has_outside_quotes(text, '}'); }

bool RSScript::rs_str_text_void(const char* text) {
  for (; text && *text; text++)
    if (*text != ' ' && *text != '\t' && *text != '\n') return false;
  return true;
}

int RSScript::BadUseFunction(const char* text) {
  Quotes q;
  bool quoted = false;
  int prths = 0, brackets = 0;
  for (int i = 0; text && text[i]; i++) {
    char c = text[i];
    // The right side of an assignment is not examined; a '[' still open at
    // its '=' is. A comparison inside an index (t[a==b]) is read on.
    if (c == '=' && !quoted) {
      const bool comparison = text[i + 1] == '=' || (i > 0 && strchr("<>!=", text[i - 1]));
      if (brackets <= 0 || !comparison) return brackets > 0 ? -1 : 0;
    }
    if (c == '"' || (c == '\'' && !q.dq)) quoted = true;
    q.see(c);
    if (!q.outside()) continue;
    if (c == '(') prths++;
    else if (c == ')') prths--;
    else if (c == '[') brackets++;
    else if (c == ']') brackets--;
  }
  if (brackets > 0) return -1;
  if (q.dq || q.unterminated == '"') return -2;
  if (q.ap || q.unterminated == '\'') return -3;
  if (prths != 0) return -4;
  return 0;
}

// ---- vectors and conversions ----
namespace {

float read_field(std::string& token, const char* from, size_t n) {
  token.assign(from, n);
  float v = 0;
  if (sscanf(token.c_str(), "%f", &v) != 1) v = 0;
  return v;
}

}  // namespace

float* RSScript::rs_str_get_vector(const char* text) {
  vec[0] = vec[1] = vec[2] = 0;
  const char* p = text ? text : "";
  for (int k = 0; k < 3; k++) {
    const char* comma = strchr(p, ',');
    size_t n = comma ? static_cast<size_t>(comma - p) : strlen(p);
    vec[k] = read_field(buf->token, p, n);
    if (!comma) break;
    p = comma + 1;
  }
  return vec;
}

float* RSScript::rs_str_get_pixel(const char* text) {
  rs_str_get_vector(text);
  vec[2] = 0;
  return vec;
}

char* RSScript::rs_str_add(const char* a, const char* b) {
  size_t na = a ? strlen(a) : 0, nb = b ? strlen(b) : 0;
  char* s = memstring(na + nb);
  if (!s) return nullptr;
  if (na) memcpy(s, a, na);
  if (nb) memcpy(s + na, b, nb);
  return s;
}

int RSScript::write_int(char* buffer, int position, int value) {
  char digits[16];
  int n = snprintf(digits, sizeof digits, "%d", value);
  memcpy(buffer + position, digits, n);
  return position + n;
}

char* RSScript::tabs(int n) {
  buf->tabs.assign(n > 0 ? 2 * static_cast<size_t>(n) : 0, ' ');
  return buf->tabs.data();
}

char* RSScript::cnv(const char* encoded, char* dst, size_t cap) {
  if (!dst || cap == 0) return dst;
  std::string out;
  auto byte_value = [](char b) { return (static_cast<signed char>(b) + 128 + 256) % 256; };
  for (int i = 0; encoded && encoded[i]; i++) {
    char c = encoded[i];
    if (c == '"') {
      const int end = static_cast<int>(QuotedEnd(encoded, size_t(i)));
      out.append(encoded + i, size_t(end - i));
      i = end - 1;
      continue;
    }
    if (strchr("CGPTV~", c) && encoded[i + 1]) {
      out += c;
      out += std::to_string(byte_value(encoded[++i]));
    } else if (c == 'F' && encoded[i + 1] && encoded[i + 2]) {
      int first = byte_value(encoded[i + 1]), second = byte_value(encoded[i + 2]);
      out += "F" + std::to_string(first * 127 + second);
      i += 2;
    } else if (c == 'U') out += "Abs";
    else if (c == 'W') out += "Sin";
    else if (c == 'Y') out += "Sqrt";
    else if (c == 'Z') out += "Cos";
    else if (c == 'w') out += "aSin";
    else if (c == 'z') out += "aCos";
    else out += c;
  }
  size_t n = out.size() < cap - 1 ? out.size() : cap - 1;
  memcpy(dst, out.data(), n);
  dst[n] = 0;
  return dst;
}
