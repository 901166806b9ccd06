#pragma once
// The scene loader's read handle over a disk stream or a block of memory,
// and the process-wide memory image of a scene package that, once
// installed, serves every read.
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

// The installed image: read pointer (null = none), start and size.
extern uint8_t* MyFILEBuffer;
extern uint8_t* MyFILEBufferStart;
extern uint64_t MyFILEBufferSize;

void SetQORTemporaryFile(uint8_t* buffer, int size);
void ClearQORTemporaryFile();

// Null while an image is installed.
MyFILE* Myfopen(const char* path, const char* mode);
MyFILE* Myfopen(uint8_t* block, int size);

// Copies size x n bytes from the image, else the handle's block, else its
// stream (then fread's item count). A memory read returns the bytes copied:
// size x n, fewer when the block ends first (the rest of the destination is
// zeroed), or MYFILE_END when it starts at or past the end.
int64_t Myfread(void* destination, int size, int n, MyFILE* handle);

// With an image installed: uninstalls it. Otherwise closes and frees.
void Myfclose(MyFILE* handle);
