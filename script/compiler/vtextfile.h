#pragma once
// The text source of every script reader: a text held in memory with CR LF
// line ends (mode 2), or a disk file read through a stream (mode 1), with a
// position, two marks and a line counter. Mem builds the memory text from a
// script string; Replace performs the preprocessor's substitutions in it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

enum { VTF_NONE = 0, VTF_STREAM = 1, VTF_MEMORY = 2 };

// Texts and packed streams larger than this are refused by Open.
constexpr uint32_t VTF_MAX_TEXT = 64u << 20;

// Call name of the class-method forms that Replace writes.
extern const char* replacemethodclassfunctionstr;

struct VirtualTextFile {
  int32_t mode = VTF_NONE;
  FILE* stream = nullptr;
  char* text = nullptr;  // owned (malloc)
  int32_t position = 0;
  int32_t end = 0;
  int32_t mark = 0;
  int32_t mark2 = 0;
  int64_t source_length = 0;
  int32_t line = 0;
  int32_t saved_line = 0;
  int32_t saved_line2 = 0;
  // Set by the copying readers when the last text did not fit its buffer.
  bool cut = false;
  // Where Mem left comment text out: `length` bytes of the source line
  // stood before the byte at offset `at` of the text (a comment over
  // several lines leaves one piece on each); a blank Mem put in where the
  // source has none is a piece of length -1. Kept in order of `at`.
  struct Dropped {
    int32_t at;
    int32_t length;
  };
  std::vector<Dropped> dropped;

  VirtualTextFile() = default;
  ~VirtualTextFile() { Close(); }
  VirtualTextFile(const VirtualTextFile&) = delete;
  VirtualTextFile& operator=(const VirtualTextFile&) = delete;

  // Memory text from a script string: comments dropped (block comments
  // and "//" comments outside quotes; a '#' line stays for the readers),
  // '$' as a double quote outside strings, every LF written as CR LF, and
  // a blank put in the unspaced block heads "if(", "else{", "){", "}else".
  bool Mem(const char* source);
  // The column (from 1) of the text's byte at `at` in its line as the
  // source given to Mem wrote it, the comments Mem left out counted.
  int SourceColumn(int32_t at) const;
  // Plain, "zzz" or "zzw" file. A missing, short or damaged file fails and
  // leaves an empty memory text.
  bool Open(const char* path, const char* openmode = "rb");
  // The same over the bytes of a file already in memory.
  bool OpenBytes(const uint8_t* bytes, size_t size);
  // Next line into dst (cap bytes); a longer line is cut and the rest skipped.
  void GetS(char* dst, int max);
  void Seek(char ch);
  bool ParseC(char stop1, char stop2, char* dst, size_t cap);
  bool GetEng(char stop1, char stop2, char* dst, size_t cap);
  void Scan(const char* format, char* dst, size_t cap);
  // Substitutes uses of name from the position on; -1 when done, else the
  // position of a class use that cannot be translated (text unchanged), or
  // VTF_TOO_LARGE (text unchanged) when the text would grow past max_size
  // bytes.
  enum { VTF_TOO_LARGE = -2 };
  int Replace(const char* name, const char* value, size_t max_size = SIZE_MAX);
  // Puts the text of `with` (a memory text, its left-out comments with it)
  // in place of the `length` bytes at `at`; false when that is not in the
  // text or memory fails (the text then stays as it was).
  bool Splice(int32_t at, int32_t length, const VirtualTextFile& with);
  void Close();

  bool AtEnd() const { return mode != VTF_MEMORY || position >= end; }
};
