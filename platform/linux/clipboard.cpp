#include "platform/linux/clipboard.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"

char* Latin1ToUTF8(const char* text) {
  const std::size_t n = std::strlen(text);
  char* out = static_cast<char*>(std::malloc(2 * n + 1));
  if (!out) return nullptr;
  char* o = out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x80) {
      *o++ = char(*p);
    } else {
      *o++ = char(0xC0 | (*p >> 6));
      *o++ = char(0x80 | (*p & 0x3F));
    }
  }
  *o = 0;
  return out;
}

// Bytes of the UTF-8 sequence that `lead` starts; 0 for a byte that starts none.
static int sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

char* UTF8ToLatin1(const char* text) {
  char* out = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  if (!out) return nullptr;
  char* o = out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const int len = sequence_length(*p);
    int n = 1;
    while (n < len && (p[n] & 0xC0) == 0x80) ++n;
    if (len == 1) {
      *o++ = char(*p);
    } else if (len == 2 && n == 2 && p[0] <= 0xC3) {
      *o++ = char(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
    } else {
      // Beyond Latin-1, or a broken sequence (which ends before the byte
      // that broke it).
      *o++ = '?';
    }
    p += n;
  }
  *o = 0;
  return out;
}

void ClipBoard::writeToPasteBoard(const char* utf8) { SDL_SetClipboardText(utf8); }

char* ClipBoard::readFromPasteBoard() {
  return SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr;
}

static ClipBoard* clipboard() {
  static ClipBoard board;
  return &board;
}

void SetClipBoard(const char* text) {
  char* utf8 = Latin1ToUTF8(text ? text : "");
  if (utf8) clipboard()->writeToPasteBoard(utf8);
  std::free(utf8);
}

char* GetClipBoard() {
  char* utf8 = clipboard()->readFromPasteBoard();
  char* text = UTF8ToLatin1(utf8 ? utf8 : "");
  SDL_free(utf8);
  return text;
}

int str_parse_space(const char* text, char out[][64]) {
  char buf[512];
  qor::str_copy(buf, text);
  int pos = 0, count = 0;
  while (const char* token = str_parse_char(buf, &pos, ' ')) qor::str_copy(out[count++], token);
  return count;
}

int str_parse_couplet(const char* text, int* x, int* y) {
  return std::sscanf(str_return_parentheses(text), "%d,%d", x, y);
}

int str_parse_triplet(const char* text, int* x, int* y, int* z) {
  return std::sscanf(str_return_parentheses(text), "%d,%d,%d", x, y, z);
}
