#pragma once
// The package writer's output: every write is checked and the first
// failure sticks, so a save knows at its end whether the file is whole.
// Values go either straight to the file or into the shared container,
// which `block` packs and writes as one compressed block.
#include <cstdint>
#include <cstdio>

#include "foundation/datacontainer.h"
#include "foundation/inflate.h"
#include "scene/classQOR.h"

class CObject3D;

struct QORWriter {
  FILE* f = nullptr;
  bool ok = true;           // every write so far went through
  bool outOfMemory = false; // a block or stream could not be packed
  bool best = false;        // save flag 0x4: zlib default level
  CDataContainer c;

  void bytes(const void* p, size_t n);
  void zeros(size_t n);
  void i32(int32_t v) { bytes(&v, 4); }
  void u32(uint32_t v) { bytes(&v, 4); }
  void i16(int16_t v) { bytes(&v, 2); }
  void u16(uint16_t v) { bytes(&v, 2); }
  void u8(uint8_t v) { bytes(&v, 1); }
  void f32(float v) { bytes(&v, 4); }
  void vec(const CVector& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  // uint32 length and the bytes.
  void lenBytes(const void* p, uint32_t n);
  // Packs the container, writes it as one compressed block, clears it.
  void block();
  // uint32 packed length and the bytes the packer makes of data.
  void packed(Inflate* (*packer)(const uint8_t*, size_t), const uint8_t* data, size_t n);
};

// Values of a layout written either straight to the file or into the
// container of the next block, in the same order: the writer's side of
// the reader's QORValues.
struct QORSink {
  QORWriter& w;
  bool packed;
  void u32(uint32_t v) {
    if (packed) w.c.storeUInt(v);
    else w.u32(v);
  }
  void i32(int32_t v) { u32((uint32_t)v); }
  void u16(uint32_t v) {
    if (packed) w.c.storeWord(v);
    else w.u16((uint16_t)v);
  }
  void u8(uint8_t v) {
    if (packed) w.c.storeChar(v);
    else w.u8(v);
  }
  void f32(float v) {
    if (packed) w.c.storeFloat(v);
    else w.f32(v);
  }
  void vec(const CVector& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  void map(const CVector2& m) {
    f32(m.x);
    f32(m.y);
  }
  void bytes(const void* p, size_t n) {
    if (packed) w.c.storeData(p, n);
    else w.bytes(p, n);
  }
};

// Packed colour of a vertex: each channel x 255, red in the low byte.
uint32_t PackedColor(const CRGBA& c);

// The PackMode a save can use for what it was asked (0, 3 or 4): 3 when
// every count fits in 16 bits, else 4; 0 when a quantised layout would
// lose a face field.
int FittingPackMode(const QOR& s, int asked, bool saveLighting);

// Sections of the body, each writing at the writer's position.
void WriteVegetation(QOR& s, QORWriter& w);
void WritePrecalc(QOR& s, QORWriter& w);
void WriteLightmaps(QOR& s, QORWriter& w);
void WriteWorldObjects(QOR& s, QORWriter& w);
void WriteAddedObjects(QOR& s, QORWriter& w);
void WriteWorldMorphs(QOR& s, QORWriter& w);
void WriteSecondMeshes(QOR& s, QORWriter& w);
void WriteSkinning(QOR& s, QORWriter& w);
void WriteTextures(QOR& s, QORWriter& w, int jpegTextures, int flags);
void WriteBumps(QOR& s, QORWriter& w, int flags);

// World object slots in use, in slot order (the records a section writes).
int WorldSlots(const QOR& s, int* slots);
int AddedSlots(const QOR& s, int* slots);
