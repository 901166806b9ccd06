#pragma once
// The scene loader's read handle over a disk stream or a block of memory,
// and the memory image of a scene package that a caller installs for the
// next open on its own thread (a scene embedded in another package).
#include <cstdint>
#include <cstdio>

struct MyFILE {
  FILE* file;         // the disk stream; null for a memory block
  uint8_t* current;   // next byte to read in a memory block
  uint8_t* start;     // first byte of the memory block
  uint32_t size;      // length of the memory block; 0 marks a disk handle
  int32_t reserved;   // -1 at open
};

// Result of a memory read that starts at or past the end of its block.
enum { MYFILE_END = 1975 };

// The image installed on the calling thread: read pointer (null = none),
// start and size. Each thread has its own, so a load on another thread
// never reads it. The block is not copied: the caller keeps it alive until
// the handle that takes it is closed.
extern constinit thread_local uint8_t* MyFILEBuffer;
extern constinit thread_local uint8_t* MyFILEBufferStart;
extern constinit thread_local uint64_t MyFILEBufferSize;

void SetQORTemporaryFile(uint8_t* buffer, int size);
void ClearQORTemporaryFile();

// The next open on a thread with an installed image ignores its arguments,
// returns a memory handle over the image and uninstalls it: that load's
// own source. Otherwise a path opens a disk stream (the handle is returned
// even when the open failed, with a null stream) and a block of positive
// size a memory handle.
MyFILE* Myfopen(const char* path, const char* mode);
MyFILE* Myfopen(uint8_t* block, int size);

// Copies size x n bytes from the handle's block or stream (then fread's
// item count); a null handle reads the calling thread's installed image.
// A memory read returns the bytes copied: size x n, fewer when the block
// ends first (the rest of the destination is zeroed), or MYFILE_END when
// it starts at or past the end.
int64_t Myfread(void* destination, int size, int n, MyFILE* handle);

// A null handle uninstalls the calling thread's image; otherwise closes
// the stream and frees the handle.
void Myfclose(MyFILE* handle);

// One NUL-terminated string from the handle (as Myfread reads), in a new
// malloc'd buffer of MYFILE_STRING_SIZE bytes that the caller frees. It
// ends after its 0 byte, at the end of the data, or when the buffer is
// full (MYFILE_STRING_SIZE - 1 characters), whichever comes first.
enum { MYFILE_STRING_SIZE = 4096 };
char* fgetstrz(MyFILE* handle);

// The part of a path after its last slash or backslash (a separator in the first
// position does not count), in a static buffer of TRUNK_SIZE bytes of each
// function's own; a longer part is cut to TRUNK_SIZE - 1 characters.
enum { TRUNK_SIZE = 1024 };
const char* TRUNK(const char* path);
const char* TRUNK2(const char* path);
