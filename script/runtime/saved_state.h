#pragma once
// Saved script state: the values of a program's globals as a byte stream,
// written to a script file or to a block that a local text holds, and read
// back into the globals of the same names and types.
//
// Stream: int32 record count, then one record per global in declaration
// order. A record is the 128-byte zero-padded name, then either int32 -1
// (no data) or int32 type code, int32 data size and the data. In the zlib
// encoding the data of texts, arrays and structures is one zlib stream of
// its own (level 1) behind an int32 compressed length; ints and floats stay
// plain. The count and the record headers are never compressed.
#include <cstdint>

#include "script/compiler/program.h"
#include "script/runtime/record_io.h"

namespace qor::rt {

constexpr int STATE_NAME_BYTES = 128;
constexpr int32_t STATE_NO_DATA = -1;
// Results of a reader beyond 0 (all restored) and -1 (a size differed, the
// stream was damaged or it ended early).
constexpr int32_t STATE_UNMATCHED = 666;
// Largest data a record may carry into a text: the largest script block.
constexpr int64_t STATE_MAX_RECORD = 4LL * SCRIPT_MAX_ELEMENTS;

enum class StateEncoding { Plain, Zlib };

// Globals that a variant leaves out of a stream.
struct StateFilter {
  enum Kind {
    NONE,
    TABLE,  // name table: written as no-data records, skipped when read
    LIST,   // ";" list: left out of the stream, skipped when read
  } kind = NONE;
  const char* list = nullptr;
  const char* table = nullptr;
  int64_t table_bytes = 0;  // storage behind table
  int32_t size = 0;         // bytes per table entry
  int32_t nb = 0;           // table entries
  bool names(const char* name) const;
};

// Bytes a global contributes as data: 4 for ints and floats; for a text 0
// without storage, else its length field when 0 or more, else its
// characters and end; 4 x length for int and float arrays (one dimension);
// the length field for a structure; 0 for the other types and for arrays
// and structures without storage.
int64_t state_data_size(const Variable& v);

// What a file writer answers: 4 plus, for each global the stream carries,
// 132 for a no-data record or 136 + data for one with data; the size of
// the plain encoding whatever encoding is written.
int64_t state_plain_size(const Variable* globals, int32_t n, const StateFilter& f);

// Writes the stream; false when a write or a compression failed.
bool write_state(ByteOut& out, const Variable* globals, int32_t n, StateEncoding e,
                 const StateFilter& f);

// Reads one stream and restores the globals it names. 0 when every record
// with data that was not skipped matched a global of the same data size;
// otherwise the value of the last record that went wrong: -1 for a size
// that differed or data that failed to decompress, 666 for a record that
// matched no global. A stream that ends before its count answers -1, the
// records before the end staying restored.
int32_t read_state(ByteIn& in, Variable* globals, int32_t n, StateEncoding e, const StateFilter& f);

// 4 plus the data sizes of all globals.
int64_t state_memory_size(const Variable* globals, int32_t n);

// ---- exception lists ----
// The next field of a separated list from *pos, up to sep or the end,
// copied into dst (cut to cap - 1 characters); *pos moves past the field
// and one separator. Null at the end of the text.
char* str_parse_c(const char* text, int32_t* pos, char sep, char* dst, size_t cap);
// True when name is one whole entry of the ";" list.
bool isexception(const char* name, const char* list);
// True when name equals one of the nb zero-ended entries at byte k x size
// of the table; entries are read only within table_bytes.
bool exceptionstr(const char* name, const char* table, int64_t table_bytes, int32_t size, int32_t nb);

}  // namespace qor::rt
