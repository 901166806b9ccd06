#pragma once
// Plain text on the system clipboard, and small text functions. The engine
// keeps one byte per character (Latin-1); the clipboard holds UTF-8.
#include <cstddef>

void SetClipBoard(const char* text);
// A new malloc'd block the caller frees; "" when the clipboard holds no text.
char* GetClipBoard();

struct ClipBoard {
  void writeToPasteBoard(const char* utf8);
  char* readFromPasteBoard();  // SDL_malloc'd UTF-8, or nullptr
};

// Latin-1 to UTF-8 and back ('?' for a character outside Latin-1 or a
// malformed sequence). Both return new malloc'd blocks.
char* Latin1ToUTF8(const char* text);
char* UTF8ToLatin1(const char* text);

// Ends the text at its first CR or LF, so "fullscreen\r\n" reads "fullscreen".
void str_cleanstuff(char* text);
// Splits at each single space (text up to 511 characters, tokens up to 63,
// enough rows in out for every token); the number of tokens.
int str_parse_space(const char* text, char out[][64]);
// Reads "%d,%d" (or "%d,%d,%d") inside the first balanced parentheses; the
// number of values read, as sscanf counts them.
int str_parse_couplet(const char* text, int* x, int* y);
int str_parse_triplet(const char* text, int* x, int* y, int* z);
