#pragma once
// Typed data buffers of every binary format: CDataContainer appends
// little-endian values into 4096-byte chunks and packs them as one
// compressed block; CDataReader takes a block back from a stream, the
// installed package image, a MyFILE or memory and hands the values out in
// the order they were stored.
//
// A compressed block: u32 P (packed length), u32 R (raw length), P payload
// bytes. Normal mode: the payload is a zlib stream without its 2-byte
// header. Raw mode: P = R and the payload is the bytes themselves. P = 0 or
// R = 0: an empty block, no payload.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "foundation/inflate.h"
#include "foundation/list.h"
#include "foundation/maths.h"
#include "foundation/myfile.h"
#include "foundation/quaternion.h"

// One chunk of a container.
struct CBloc {
  enum { SIZE = 4096 };
  uint8_t* data = nullptr;
  uint32_t length = 0;

  void store(const void* source, uint32_t n);  // the caller made sure n fits
  uint32_t fit(uint32_t n) const { return length + n < SIZE ? n : SIZE - length; }
  uint32_t getLength() const { return length; }
  uint8_t* getData() const { return data; }
  void clean();
};

class CDataContainer {
 public:
  CList<CBloc> chunks;
  Inflate* packed = nullptr;  // result of the last compress
  uint8_t* flat = nullptr;    // flattened copy, owned
  uint8_t mode = 1;           // 1 normal (packed blocks), 0 raw
  bool failed = false;        // memory ran out: stored data is incomplete

  CDataContainer();
  ~CDataContainer();
  CDataContainer(const CDataContainer&) = delete;
  CDataContainer& operator=(const CDataContainer&) = delete;

  void storeUInt(uint32_t v);
  void storeInt(int32_t v);
  void store(int v) { storeInt(v); }
  void store(short v) { storeInt(v); }
  void storeUInt24(uint32_t v);
  void storeInt24(int32_t v) { storeUInt24((uint32_t)v); }
  void storeWord(short v) { storeWord((uint32_t)(uint16_t)v); }
  void storeWord(unsigned short v) { storeWord((uint32_t)v); }
  void storeWord(int v) { storeWord((uint32_t)v); }
  void storeWord(uint32_t v);
  void storeChar(int v);
  void storeFloat(float v);
  void store(float v) { storeFloat(v); }
  void storeDouble(double v);
  void storeLong(int64_t v);
  void storeVector(float x, float y, float z);
  void store(float x, float y, float z) { storeVector(x, y, z); }
  void storeVector(const CVector& v) { storeVector(v.x, v.y, v.z); }
  void store(const CVector& v) { storeVector(v.x, v.y, v.z); }
  void storeRGB(float r, float g, float b) { storeVector(r, g, b); }
  void storeRGBA(float r, float g, float b, float a);
  void store(float r, float g, float b, float a) { storeRGBA(r, g, b, a); }
  void storeMap(float u, float v);
  void store(float u, float v) { storeMap(u, v); }
  void storeMap(const CVector2& m) { storeMap(m.x, m.y); }
  void store(const CVector2& m) { storeMap(m.x, m.y); }
  void storeString(const char* s);
  void store(const char* s) { storeString(s); }
  void storeData(const void* source, size_t n);
  void store(const void* source, size_t n) { storeData(source, n); }

  uint32_t getLength() const;
  uint8_t* getData();
  void compress();
  void compressFast();
  uint32_t getLZLength() const;
  uint8_t* getLZData();
  void clean();
  void setRaw() { mode = 0; }
  void setNormal() { mode = 1; }

 private:
  void release();
  bool open_chunk();
  void pack(Inflate* (*packer)(const uint8_t*, size_t));
};

// Blocks above this raw or packed size are refused as damaged.
enum : uint32_t { LZ_BLOCK_CAP = 1u << 30 };

class CDataReader {
 public:
  uint8_t* data = nullptr;
  uint32_t position = 0;
  uint32_t size = 0;
  uint8_t mode = 1;     // 1 normal, 0 raw
  bool failed = false;  // a read ran past the end or a block was refused

  CDataReader() = default;
  ~CDataReader();
  CDataReader(const CDataReader&) = delete;
  CDataReader& operator=(const CDataReader&) = delete;

  // Replace the data with one block. 0 on success, -1 when the block is
  // short, damaged or too large (the reader is then empty).
  int getLZ(FILE* f);
  int getLZ(MyFILE* f);
  // Returns the bytes the block occupies (P + 8), or -1.
  long getLZ(const uint8_t* address, size_t available);
  // One block read without unpacking: kind 0, P, R and P + 16 bytes of
  // 0x78 0xDA + payload (no data for an empty block). Null on failure.
  Inflate* getLZnfo(FILE* f);
  Inflate* getLZnfo(MyFILE* f);

  int get(const void* address, uint32_t n);  // 0 or -1
  int get(FILE* f, uint32_t n);              // fread's item count (1 or 0)
  void clean();
  uint8_t* getData() const { return data; }
  uint32_t getSize() const { return size; }
  bool eod() const { return position >= size; }
  void setRaw() { mode = 0; }
  void setNormal() { mode = 1; }

  // A read past the end returns 0 (or an empty string, or null), sets
  // failed and moves the position to the end.
  uint32_t readUInt();
  int32_t readInt();
  uint32_t readUInt24();
  int32_t readInt24() { return (int32_t)readUInt24(); }
  uint32_t readWord();
  int readChar();
  float readFloat();
  double readDouble();
  int64_t readLong();
  int64_t readLongInt() { return readLong(); }
  CVector readVector();
  CRGBA readRGB();   // alpha 1
  CRGBA readRGBA();
  CVector2 readMap();
  CQuaternion readQuaternion();  // stored x, y, z, then the scalar
  // Malloc'd strings: up to the NUL, or up to the newline (replaced by NUL).
  char* readString();
  char* readString10();
  uint8_t* readData(uint32_t n);                 // malloc'd copy or null
  int readData(void* destination, uint32_t n);   // 0, or -1 (destination zeroed)

 private:
  const uint8_t* take(uint32_t n);
  int fail();
  char* unterminated();
};
