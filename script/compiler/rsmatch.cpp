// Exact and approximate substring matchers: keyword tests of the readers
// and near-name suggestions of the diagnostics.
#include <cstring>
#include <string>

#include "script/compiler/quote_scan.h"
#include "script/compiler/rsscript.h"

namespace {

int len(const char* s) { return s ? static_cast<int>(strlen(s)) : 0; }

// Differences between b and the window of a at i, stopping past limit.
int window_diff(const char* a, int i, const char* b, int n, int limit) {
  int d = 0;
  for (int k = 0; k < n; k++)
    if (a[i + k] != b[k] && ++d > limit) return d;
  return d;
}

// Offset of the first window of a holding b whose first character is
// outside quoted texts and characters (the one rule of quote_scan.h), -1
// for none.
int find_outside(const char* a, const char* b) {
  int la = len(a), lb = len(b);
  if (la < lb || !strstr(a, b)) return -1;
  QuoteScan q;
  for (int i = 0; i + lb <= la; i++) {
    const char c = a[i];
    q.quoted(c);
    if (q.outside() && c == b[0] && memcmp(a + i, b, lb) == 0) return i;
  }
  return -1;
}

// b outside quotes in a (an empty b: a holds no unclosed string opened
// by its first character).
bool match_outside(const char* a, const char* b, bool both_quotes) {
  int la = len(a), lb = len(b);
  if (lb == 0) {
    // Only an unclosed string opened by the first character refuses.
    if (la == 0) return !both_quotes;
    bool closed = true;
    if (a[0] == '"' || (both_quotes && a[0] == '\'')) QuotedEnd(a, 0, static_cast<size_t>(la), &closed);
    return closed;
  }
  // Most keyword tests look for a word the text does not hold at all: one
  // library search settles those, and only a text holding the word is
  // walked for its quotes.
  return find_outside(a, b) >= 0;
}

}  // namespace

bool RSScript::rs_str_matchbasic(const char* a, const char* b, int n) {
  if (n <= 0) return true;
  return strncmp(a ? a : "", b ? b : "", n) == 0;
}

bool RSScript::rs_str_match(const char* a, const char* b) { return rs_i_str_match(a, b) >= 0; }

int RSScript::rs_i_str_match(const char* a, const char* b) {
  if (len(b) == 0) return 0;
  if (len(a) < len(b)) return -1;
  const char* p = strstr(a, b);
  return p ? static_cast<int>(p - a) : -1;
}

bool RSScript::rs_str_match_gui(const char* a, const char* b) { return match_outside(a, b, false); }

bool RSScript::rs_str_matchg(const char* a, const char* b) {
  if (len(a) == 0) return false;
  return match_outside(a, b, true);
}

int RSScript::rs_i_str_matchg(const char* a, const char* b) {
  if (len(a) == 0 || len(b) == 0) return -1;
  return find_outside(a, b);
}

bool RSScript::rs_str_matching(const char* a, const char* b) {
  std::string packed;
  for (int i = 0; a && a[i]; i++)
    if (!strchr(" \t\r\n", a[i])) packed += a[i];
  int lb = len(b);
  return lb == 0 || packed.compare(0, lb, b ? b : "") == 0;
}

bool RSScript::rs_str_matchbasictab(const char* a, const char* b, int n) {
  if (!a) return false;
  if (n <= 0) return a[0] == '\t';
  if (len(a) < n || !rs_str_matchbasic(a, b, n)) return false;
  return a[n] == '\t';
}

bool RSScript::rs_str_matchtab(const char* a, const char* b) {
  int la = len(a), lb = len(b);
  if (la == 0) return false;
  for (int i = 0; i + lb < la; i++)
    if (memcmp(a + i, b, lb) == 0 && a[i + lb] == '\t') return true;
  return false;
}

bool RSScript::rs_str_matchtab_gui(const char* a, const char* b) {
  int la = len(a), lb = len(b);
  if (la == 0) return false;
  QuoteScan q;
  for (int i = 0; i + lb < la; i++) {
    // The first character before the whole keyword, as match_outside does.
    if (!q.quoted(a[i]) && (lb == 0 || a[i] == b[0]) && memcmp(a + i, b, lb) == 0 && a[i + lb] == '\t') return true;
  }
  return false;
}

int RSScript::rs_str_matchbasic_approx_err(const char* a, const char* b, int n) {
  if (n <= 0) return 0;
  int d = 0;
  // Past either terminator the texts are compared as terminators.
  int la = len(a), lb = len(b);
  for (int k = 0; k < n; k++) {
    char ca = k < la ? a[k] : 0, cb = k < lb ? b[k] : 0;
    d += ca != cb;
    if (k >= la && k >= lb) break;
  }
  return d;
}

bool RSScript::rs_str_matchbasic_approx(const char* a, const char* b, int n) {
  return rs_str_matchbasic_approx_err(a, b, n) <= 2;
}

bool RSScript::rs_str_match_approx(const char* a, const char* b) {
  int la = len(a), lb = len(b);
  if (lb == 0) return true;
  if (la < lb) return false;
  for (int i = 0; i + lb <= la; i++)
    if (window_diff(a, i, b, lb, 2) <= 2) return true;
  return false;
}

int RSScript::rs_str_match_approx_err(const char* a, const char* b) {
  int la = len(a), n = len(b);
  if (la < n) return 10000;
  if (n == 0) return 0;
  int best = 10000;
  for (int i = 0; i + n <= la; i++) {
    int d = window_diff(a, i, b, n, n);
    if (d < best) best = d;
    // The window with one character removed: the terminator of a takes
    // part when the window reaches the end of a.
    for (int j = 0; j < n; j++) {
      int diff = 0;
      for (int k = 0; k < n; k++) {
        int at = k < j ? i + k : i + k + 1;
        char w = at <= la ? a[at] : 0;
        diff += w != b[k];
      }
      if (diff < best) best = diff;
    }
  }
  return best;
}
