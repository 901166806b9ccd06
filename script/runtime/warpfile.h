#pragma once
// Script file handles: a handle is a slot of the table `fs`, and behind it
// a WARPFILE over an open disk file or over the bytes of a file embedded in
// the current scene package. The same readers serve both, so a script reads
// a data file alike whether it was shipped inside the package or beside it.
// Every read stops at the end of the data; the text readers stop at their
// limits; a handle number is checked before use.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct WARPFILE {
  FILE* file = nullptr;           // the disk stream; null for a package file
  const uint8_t* data = nullptr;  // a package file's bytes, owned by the scene
  int32_t position = 0;           // read position in data
  int32_t size = 0;               // data's size, or the disk length at open
};

constexpr int SCRIPT_FILE_HANDLES = 16;
constexpr int SCRIPT_WRITE = 1;  // the script constants WRITE and READ
constexpr int SCRIPT_READ = 2;
// Limits of the text readers: characters kept of one text, line and word.
constexpr int READSTRZ_MAX = 65535;
constexpr int READSTRLN_MAX = 519;
constexpr int READSTRLNSPACE_MAX = 511;
// The compiler's include buffer: CR LF, the text, its zero byte.
constexpr int SCRIPT_INCLUDE_BUFFER = 16384;

// Slots 0 to nfs - 1 hold the open files in the order they were opened.
// Opens and closes take a lock, so script threads that open and close at
// the same time keep the table whole; a handle that two threads use at once
// is the script's own affair.
extern WARPFILE* fs[SCRIPT_FILE_HANDLES];
extern int32_t nfs;

// The current scene's embedded files, which the scene library installs
// (the runtime sits below it). find: the file of a base name, compared with
// the part of each stored name after its last slash or backslash. add: puts
// the disk file at path into the package under name; 1 added, 0 when the
// package holds that base name already, -1 when the file cannot be read.
struct ScriptPackageFiles {
  bool (*find)(const char* name, const uint8_t** data, int32_t* size) = nullptr;
  int32_t (*add)(const char* name, const char* path) = nullptr;
};
extern ScriptPackageFiles script_package_files;
// The package file of that name; false when there is none (or no scene).
bool ScriptPackageFind(const char* name, const uint8_t** data, int32_t* size);

// Opens a disk file; measures its length once. Null when it cannot be opened.
WARPFILE* WARPfopen(const char* path, const char* mode);
// A handle over bytes that someone else keeps alive.
WARPFILE* WARPfopenMem(const uint8_t* data, int32_t size);
void WARPfclose(WARPFILE* f);
int32_t WARPfsize(const WARPFILE* f);
// 1 at the end of the data (a disk stream: its end-of-file indicator).
int32_t WARPfeof(const WARPFILE* f);
// Up to n bytes; answers the bytes read, fewer at the end of the data.
std::size_t WARPfread(void* dst, std::size_t n, WARPFILE* f);
int32_t WARPftell(const WARPFILE* f);
// Moves to pos from the start; a package file's position stays within 0
// to its size. -1 when refused.
int32_t WARPfseek(WARPFILE* f, int32_t pos);

// Opens a handle: mode SCRIPT_WRITE creates or empties disk_path; mode
// SCRIPT_READ takes the package file of `name` (the name as the script
// wrote it) first, else disk_path. The handle, or -1 with nothing opened or
// created: no free slot, another mode, a file that cannot be opened.
int32_t ScriptFileOpen(const char* disk_path, const char* name, int32_t mode);
// Closes handle h; the later handles move down by one. -1 for a handle
// that is not open.
int32_t ScriptFileClose(int32_t h);
// The record of an open handle, null for any other number.
WARPFILE* ScriptFileHandle(int32_t h);
// Closes every handle (tests and shutdown).
void ScriptFileCloseAll();

// The text readers (malloc'd results that the caller frees; null only when
// memory runs out). readstrz: up to the next zero byte; readstrln: the next
// line, a run of CR and LF ending it; readstrlnspace: the next word, TAB,
// LF, CR and space separating. A text longer than its limit is cut there
// and the rest of it consumed, so the next call starts after it.
char* readstrz(WARPFILE* f);
char* readstrln(WARPFILE* f);
char* readstrlnspace(WARPFILE* f);

// Writes the text and its zero byte in one write: 1 when written.
int32_t writestrz(FILE* f, const char* text);

// Lets include files quote texts with dollar signs: a '$' outside double
// and single quotes becomes a double quote (in place).
void formatdollar(char* text);

// Fills buffer (cap bytes) with CR LF, the include file's text and a zero
// byte: the package file of that name first, else the file name below
// current_path through the resolver. False when found nowhere, refused, or
// too large for the buffer (the buffer then holds CR LF only).
bool methodGetDataInclude(const char* name, char* buffer, std::size_t cap);

// The compiler's reader of include files on disk (script_include_disk):
// the raw text of the name below current_path through the resolver.
// False when refused or found nowhere; a file that cannot be read sets
// *why to "cannot read PATH: REASON" (why may be null).
bool ScriptIncludeFromDisk(const char* name, std::string* text, std::string* why = nullptr);
