#include "foundation/datacontainer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// CBloc

void CBloc::store(const void* source, uint32_t n) {
  memcpy(data + length, source, n);
  length += n;
}

void CBloc::clean() {
  free(data);
  data = nullptr;
  length = 0;
}

// ---------------------------------------------------------------------------
// CDataContainer

CDataContainer::CDataContainer() { open_chunk(); }

CDataContainer::~CDataContainer() {
  release();
  mode = 1;
}

void CDataContainer::release() {
  for (chunks.cursor = chunks.first; chunks.cursor; chunks.cursor = chunks.cursor->next) chunks.cursor->data.clean();
  chunks.Free();
  FreeInflate(packed);
  packed = nullptr;
  free(flat);
  flat = nullptr;
}

bool CDataContainer::open_chunk() {
  CBloc b;
  b.data = (uint8_t*)malloc(CBloc::SIZE);
  if (!b.data) {
    failed = true;
    return false;
  }
  chunks.Add(b);
  return true;
}

// Fills the last chunk, then as many new ones as the bytes need. A value
// that ends exactly at a chunk's end opens the next chunk only on the next
// store.
void CDataContainer::storeData(const void* source, size_t n) {
  const uint8_t* s = (const uint8_t*)source;
  while (n > 0) {
    if ((!chunks.last || chunks.last->data.length == CBloc::SIZE) && !open_chunk()) return;
    CBloc& last = chunks.last->data;
    uint32_t k = last.fit(n > CBloc::SIZE ? (uint32_t)CBloc::SIZE : (uint32_t)n);
    last.store(s, k);
    s += k;
    n -= k;
  }
}

void CDataContainer::storeUInt(uint32_t v) { storeData(&v, 4); }
void CDataContainer::storeInt(int32_t v) { storeData(&v, 4); }
void CDataContainer::storeUInt24(uint32_t v) { storeData(&v, 3); }
void CDataContainer::storeWord(uint32_t v) { storeData(&v, 2); }
void CDataContainer::storeChar(int v) {
  uint8_t c = (uint8_t)v;
  storeData(&c, 1);
}
void CDataContainer::storeFloat(float v) { storeData(&v, 4); }
void CDataContainer::storeDouble(double v) { storeData(&v, 8); }
void CDataContainer::storeLong(int64_t v) { storeData(&v, 8); }

void CDataContainer::storeVector(float x, float y, float z) {
  const float v[3] = {x, y, z};
  storeData(v, sizeof v);
}

void CDataContainer::storeRGBA(float r, float g, float b, float a) {
  const float v[4] = {r, g, b, a};
  storeData(v, sizeof v);
}

void CDataContainer::storeMap(float u, float v) {
  const float m[2] = {u, v};
  storeData(m, sizeof m);
}

void CDataContainer::storeString(const char* s) {
  if (!s) s = "";
  storeData(s, strlen(s) + 1);
}

uint32_t CDataContainer::getLength() const {
  if (!chunks.last) return 0;
  return (uint32_t)((size_t)chunks.count * CBloc::SIZE + chunks.last->data.length - CBloc::SIZE);
}

uint8_t* CDataContainer::getData() {
  free(flat);
  uint32_t n = getLength();
  flat = (uint8_t*)malloc(n ? n : 1);
  if (!flat) {
    failed = true;
    return nullptr;
  }
  size_t at = 0;
  for (chunks.cursor = chunks.first; chunks.cursor; chunks.cursor = chunks.cursor->next) {
    const CBloc& b = chunks.cursor->data;
    memcpy(flat + at, b.data, b.length);
    at += CBloc::SIZE;
  }
  return flat;
}

void CDataContainer::pack(Inflate* (*packer)(const uint8_t*, size_t)) {
  if (mode == 0) return;
  FreeInflate(packed);
  packed = nullptr;
  if (failed || !getData()) return;
  packed = packer(flat, getLength());
  if (!packed) failed = true;
}

void CDataContainer::compress() { pack(InflateNormal); }
void CDataContainer::compressFast() { pack(InflateQuick); }

uint32_t CDataContainer::getLZLength() const {
  if (mode == 0) return getLength();
  return packed ? packed->packed_length : 0xFFFFFFFFu;
}

uint8_t* CDataContainer::getLZData() {
  if (mode == 0) return getData();
  return packed ? packed->data : nullptr;
}

void CDataContainer::clean() {
  release();
  failed = false;
  open_chunk();
}

// ---------------------------------------------------------------------------
// Block sources

namespace {

const uint64_t UNKNOWN = ~0ull;

// Bytes left in a stream, when it is a regular file.
uint64_t stream_left(FILE* f) {
  struct stat st;
  long at = ftell(f);
  if (at < 0 || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return UNKNOWN;
  return (uint64_t)st.st_size > (uint64_t)at ? (uint64_t)st.st_size - (uint64_t)at : 0;
}

uint64_t image_left() { return MyFILEBufferSize - (uint64_t)(MyFILEBuffer - MyFILEBufferStart); }

// Where a block comes from: the installed image, a stream, a MyFILE or
// plain memory. read() copies exactly n bytes or fails.
struct Source {
  enum Kind { IMAGE, STREAM, MYFILE, MEMORY } kind;
  FILE* stream = nullptr;
  MyFILE* handle = nullptr;
  const uint8_t* memory = nullptr;
  size_t memory_size = 0;
  size_t memory_pos = 0;

  uint64_t left() const {
    switch (kind) {
      case IMAGE:
        return image_left();
      case STREAM:
        return stream_left(stream);
      case MYFILE:
        if (!handle) return MyFILEBuffer ? image_left() : 0;
        if (handle->size) return handle->size - (uint64_t)(handle->current - handle->start);
        return handle->file ? stream_left(handle->file) : 0;
      case MEMORY:
        return memory_size - memory_pos;
    }
    return 0;
  }

  bool read(void* dst, uint64_t n) {
    if (n == 0) return true;
    if (n > left()) return false;
    switch (kind) {
      case IMAGE:
        memcpy(dst, MyFILEBuffer, n);
        MyFILEBuffer += n;
        return true;
      case STREAM:
        return fread(dst, 1, n, stream) == n;
      case MYFILE:
        return Myfread(dst, 1, (int)n, handle) == (int64_t)n;
      case MEMORY:
        memcpy(dst, memory + memory_pos, n);
        memory_pos += n;
        return true;
    }
    return false;
  }
};

Source file_source(FILE* f) {
  Source s{MyFILEBuffer ? Source::IMAGE : Source::STREAM};
  s.stream = f;
  return s;
}

Source myfile_source(MyFILE* f) {
  Source s{Source::MYFILE};
  s.handle = f;
  return s;
}

struct Header {
  uint32_t P = 0, R = 0;
};

bool read_header(Source& src, Header& h) {
  uint8_t b[8];
  if (!src.read(b, 8)) return false;
  memcpy(&h.P, b, 4);
  memcpy(&h.R, b + 4, 4);
  return true;
}

// A packed payload of P bytes can't stand for more than ~2064 x P raw bytes
// (one-bit length codes of 258 bytes), so a larger R is damage.
bool plausible(const Header& h, uint64_t left) {
  return h.P <= LZ_BLOCK_CAP && h.R <= LZ_BLOCK_CAP && h.P <= left && (uint64_t)h.R <= (uint64_t)h.P * 2100 + 1024;
}

// Reads the P payload bytes behind the 0x78 0xDA prefix zlib wants, in a
// buffer of P + 16 bytes.
uint8_t* read_prefixed(Source& src, uint32_t P) {
  uint8_t* buf = (uint8_t*)malloc((size_t)P + 16);
  if (!buf) return nullptr;
  buf[0] = 0x78;
  buf[1] = 0xDA;
  memset(buf + 2 + (size_t)P, 0, 14);
  if (!src.read(buf + 2, P)) {
    free(buf);
    return nullptr;
  }
  return buf;
}

}  // namespace

// ---------------------------------------------------------------------------
// CDataReader: blocks

CDataReader::~CDataReader() { clean(); }

void CDataReader::clean() {
  free(data);
  data = nullptr;
  position = 0;
  size = 0;
}

int CDataReader::fail() {
  clean();
  failed = true;
  return -1;
}

namespace {

// One block from src into the reader's data. raw_needs_both: memory blocks
// in raw mode copy only when P and R are both non-zero.
int read_block(CDataReader& r, Source& src, bool raw_needs_both) {
  r.clean();
  Header h;
  if (!read_header(src, h)) return -1;
  if (r.mode == 0) {
    if (h.R == 0 || (raw_needs_both && h.P == 0)) return 0;
    if (h.R > LZ_BLOCK_CAP || h.R > src.left()) return -1;
    uint8_t* d = (uint8_t*)malloc(h.R);
    if (!d || !src.read(d, h.R)) {
      free(d);
      return -1;
    }
    r.data = d;
    r.size = h.R;
    return 0;
  }
  if (h.P == 0 || h.R == 0) return 0;
  if (!plausible(h, src.left())) return -1;
  uint8_t* buf = read_prefixed(src, h.P);
  if (!buf) return -1;
  Inflate record{0, h.P, h.R, buf};
  r.data = DeflateDatasZLIB(&record);
  free(buf);
  if (!r.data) return -1;
  r.size = h.R;
  return 0;
}

Inflate* read_record(Source& src) {
  Header h;
  if (!read_header(src, h)) return nullptr;
  uint8_t* buf = nullptr;
  if (h.P && h.R) {
    if (!plausible(h, src.left())) return nullptr;
    buf = read_prefixed(src, h.P);
    if (!buf) return nullptr;
  }
  Inflate* rec = (Inflate*)malloc(sizeof(Inflate));
  if (!rec) {
    free(buf);
    return nullptr;
  }
  *rec = {0, h.P, h.R, buf};
  return rec;
}

}  // namespace

int CDataReader::getLZ(FILE* f) {
  if (!f && !MyFILEBuffer) return fail();
  Source src = file_source(f);
  return read_block(*this, src, false) == 0 ? 0 : fail();
}

int CDataReader::getLZ(MyFILE* f) {
  if (!f && !MyFILEBuffer) return fail();
  Source src = myfile_source(f);
  return read_block(*this, src, false) == 0 ? 0 : fail();
}

long CDataReader::getLZ(const uint8_t* address, size_t available) {
  uint32_t P = 0;
  if (!address || available < 8) return fail();
  memcpy(&P, address, 4);
  // The caller steps over P + 8 bytes: they must all be there.
  if (P > available - 8) return fail();
  Source src{Source::MEMORY};
  src.memory = address;
  src.memory_size = available;
  if (read_block(*this, src, true) != 0) return fail();
  return (long)P + 8;
}

Inflate* CDataReader::getLZnfo(FILE* f) {
  if (!f && !MyFILEBuffer) return nullptr;
  Source src = file_source(f);
  return read_record(src);
}

Inflate* CDataReader::getLZnfo(MyFILE* f) {
  if (!f && !MyFILEBuffer) return nullptr;
  Source src = myfile_source(f);
  return read_record(src);
}

int CDataReader::get(const void* address, uint32_t n) {
  clean();
  if (!address && n) return fail();
  data = (uint8_t*)malloc(n ? n : 1);
  if (!data) return fail();
  if (n) memcpy(data, address, n);
  size = n;
  return 0;
}

int CDataReader::get(FILE* f, uint32_t n) {
  clean();
  if (!f || n > LZ_BLOCK_CAP) {
    fail();
    return 0;
  }
  data = (uint8_t*)malloc(n ? n : 1);
  if (!data || (n && fread(data, n, 1, f) != 1)) {
    fail();
    return 0;
  }
  size = n;
  return 1;
}

// ---------------------------------------------------------------------------
// CDataReader: typed values

const uint8_t* CDataReader::take(uint32_t n) {
  if (n > size - position || (n && !data)) {
    failed = true;
    position = size;
    return nullptr;
  }
  const uint8_t* p = data ? data + position : (const uint8_t*)"";
  position += n;
  return p;
}

namespace {
template <class T>
T read_as(const uint8_t* p, uint32_t width) {
  T v{};
  if (p) memcpy(&v, p, width);
  return v;
}
}  // namespace

uint32_t CDataReader::readUInt() { return read_as<uint32_t>(take(4), 4); }
int32_t CDataReader::readInt() { return read_as<int32_t>(take(4), 4); }
uint32_t CDataReader::readUInt24() { return read_as<uint32_t>(take(3), 3); }
uint32_t CDataReader::readWord() { return read_as<uint32_t>(take(2), 2); }
int CDataReader::readChar() { return read_as<uint8_t>(take(1), 1); }
float CDataReader::readFloat() { return read_as<float>(take(4), 4); }
double CDataReader::readDouble() { return read_as<double>(take(8), 8); }
int64_t CDataReader::readLong() { return read_as<int64_t>(take(8), 8); }

namespace {
struct Floats {
  float v[4];
};
}  // namespace

CVector CDataReader::readVector() {
  Floats f = read_as<Floats>(take(12), 12);
  return {f.v[0], f.v[1], f.v[2]};
}

CRGBA CDataReader::readRGB() {
  Floats f = read_as<Floats>(take(12), 12);
  return {f.v[0], f.v[1], f.v[2], 1.0f};
}

CRGBA CDataReader::readRGBA() {
  Floats f = read_as<Floats>(take(16), 16);
  return {f.v[0], f.v[1], f.v[2], f.v[3]};
}

CVector2 CDataReader::readMap() {
  Floats f = read_as<Floats>(take(8), 8);
  return {f.v[0], f.v[1]};
}

CQuaternion CDataReader::readQuaternion() {
  Floats f = read_as<Floats>(take(16), 16);
  return {f.v[3], {f.v[0], f.v[1], f.v[2]}};
}

namespace {
char* copy_string(const uint8_t* p, size_t n) {
  char* s = (char*)malloc(n + 1);
  if (!s) return nullptr;
  if (n) memcpy(s, p, n);
  s[n] = 0;
  return s;
}
}  // namespace

char* CDataReader::unterminated() {
  failed = true;
  position = size;
  return copy_string(nullptr, 0);
}

// Strings of any length are read whole; a string without its terminator
// is a read past the end.
char* CDataReader::readString() {
  const uint8_t* p = data ? data + position : nullptr;
  const void* nul = p ? memchr(p, 0, size - position) : nullptr;
  if (!nul) return unterminated();
  uint32_t n = (uint32_t)((const uint8_t*)nul - p);
  take(n + 1);
  return copy_string(p, n);
}

char* CDataReader::readString10() {
  const uint8_t* p = data ? data + position : nullptr;
  const void* nl = p ? memchr(p, 10, size - position) : nullptr;
  if (!nl) return unterminated();
  uint32_t n = (uint32_t)((const uint8_t*)nl - p);
  take(n + 1);
  return copy_string(p, n);
}

uint8_t* CDataReader::readData(uint32_t n) {
  const uint8_t* p = take(n);
  if (!p) return nullptr;
  uint8_t* d = (uint8_t*)malloc(n ? n : 1);
  if (d && n) memcpy(d, p, n);
  return d;
}

int CDataReader::readData(void* destination, uint32_t n) {
  const uint8_t* p = take(n);
  if (!p) {
    if (n) memset(destination, 0, n);
    return -1;
  }
  if (n) memcpy(destination, p, n);
  return 0;
}
