#include "foundation/datacontainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "lz_fixtures.h"

using lzfix::Bytes;

namespace {

// The block as every serialiser writes it: P, R, payload.
Bytes block_of(CDataContainer& c, bool fast = false) {
  fast ? c.compressFast() : c.compress();
  uint32_t P = c.getLZLength(), R = c.getLength();
  Bytes b(8);
  memcpy(b.data(), &P, 4);
  memcpy(b.data() + 4, &R, 4);
  const uint8_t* d = c.getLZData();
  b.insert(b.end(), d, d + P);
  return b;
}

Bytes header(uint32_t P, uint32_t R) {
  Bytes b(8);
  memcpy(b.data(), &P, 4);
  memcpy(b.data() + 4, &R, 4);
  return b;
}

std::string take_string(char* s) {
  std::string r = s ? s : "(null)";
  free(s);
  return r;
}

FILE* file_with(const Bytes& b) {
  FILE* f = tmpfile();
  fwrite(b.data(), 1, b.size(), f);
  rewind(f);
  return f;
}

struct ImageGuard {
  ~ImageGuard() { ClearQORTemporaryFile(); }
};

}  // namespace

TEST(DataContainer, NewContainerIsEmptyAndUnpacked) {
  CDataContainer c;
  EXPECT_EQ(c.getLength(), 0u);
  EXPECT_EQ(c.chunks.count, 1);
  EXPECT_EQ(c.getLZLength(), 0xFFFFFFFFu);
  EXPECT_EQ(c.getLZData(), nullptr);
  c.storeInt(5);
  c.compress();
  c.clean();
  EXPECT_EQ(c.getLength(), 0u);
  EXPECT_EQ(c.getLZLength(), 0xFFFFFFFFu);
}

TEST(DataContainer, ValuesStraddleChunksAndFlattenContiguously) {
  CDataContainer c;
  Bytes fill(4094, 0x55);
  c.storeData(fill.data(), fill.size());
  c.storeUInt(0x11223344);
  ASSERT_EQ(c.chunks.count, 2);
  EXPECT_EQ(c.chunks[0]->data.data[4094], 0x44);
  EXPECT_EQ(c.chunks[0]->data.data[4095], 0x33);
  EXPECT_EQ(c.chunks[1]->data.data[0], 0x22);
  EXPECT_EQ(c.chunks[1]->data.data[1], 0x11);
  EXPECT_EQ(c.getLength(), 4098u);
  const uint8_t* flat = c.getData();
  EXPECT_EQ(flat[4094], 0x44);
  EXPECT_EQ(flat[4097], 0x11);
}

TEST(DataContainer, ChunkBoundaries) {
  CDataContainer c;
  Bytes b(4096, 1);
  c.storeData(b.data(), b.size());
  EXPECT_EQ(c.chunks.count, 1) << "a full chunk opens no new one";
  c.storeChar(2);
  EXPECT_EQ(c.chunks.count, 2);
  c.clean();
  Bytes big(10000, 3);
  c.storeData(big.data(), big.size());
  ASSERT_EQ(c.chunks.count, 3);
  EXPECT_EQ(c.chunks[0]->data.length, 4096u);
  EXPECT_EQ(c.chunks[1]->data.length, 4096u);
  EXPECT_EQ(c.chunks[2]->data.length, 1808u);
  // Runs and strings longer than one fresh chunk are kept whole.
  c.clean();
  c.storeChar(9);
  std::string name(9000, 'n');
  c.store(name.c_str());
  c.store(big.data(), big.size());
  EXPECT_EQ(c.getLength(), 1u + 9001u + 10000u);
  const uint8_t* flat = c.getData();
  EXPECT_EQ(flat[9001], 0);
  EXPECT_EQ(flat[9002], 3);
}

TEST(DataContainer, TypedValuesRoundTripThroughABlock) {
  CDataContainer c;
  c.storeUInt(0xDEADBEEF);
  c.storeInt(-7);
  c.store((short)-2);
  c.storeUInt24(0xAABBCCDD);
  c.storeWord(-1);
  c.storeChar(0xFF);
  c.storeFloat(1.5f);
  c.storeDouble(-2.25);
  c.storeLong(-1234567890123LL);
  c.storeVector(1, 2, 3);
  c.storeRGBA(0.1f, 0.2f, 0.3f, 0.4f);
  c.storeMap(7, 8);
  c.store(CVector{4, 5, 6});
  c.storeRGB(0.5f, 0.6f, 0.7f);
  c.store(CVector2{9, 10});
  c.storeRGBA(1, 2, 3, 4);
  c.storeString("name");
  c.storeData("xyz", 3);
  for (bool fast : {false, true}) {
    Bytes b = block_of(c, fast);
    CDataReader r;
    ASSERT_EQ(r.getLZ(b.data(), b.size()), (long)b.size());
    EXPECT_EQ(r.getSize(), c.getLength());
    EXPECT_EQ(r.readUInt(), 0xDEADBEEFu);
    EXPECT_EQ(r.readInt(), -7);
    EXPECT_EQ(r.readInt(), -2) << "short widened to 32 bits";
    EXPECT_EQ(r.readUInt24(), 0xBBCCDDu);
    EXPECT_EQ(r.readWord(), 0xFFFFu);
    EXPECT_EQ(r.readChar(), 255);
    EXPECT_EQ(r.readFloat(), 1.5f);
    EXPECT_EQ(r.readDouble(), -2.25);
    EXPECT_EQ(r.readLong(), -1234567890123LL);
    EXPECT_EQ(r.readFloat(), 1.f);
    EXPECT_EQ(r.readFloat(), 2.f);
    EXPECT_EQ(r.readFloat(), 3.f);
    for (float f : {0.1f, 0.2f, 0.3f, 0.4f, 7.f, 8.f}) EXPECT_EQ(r.readFloat(), f);
    CVector v = r.readVector();
    EXPECT_EQ(v.x, 4.f);
    EXPECT_EQ(v.z, 6.f);
    CRGBA rgb = r.readRGB();
    EXPECT_EQ(rgb.g, 0.6f);
    EXPECT_EQ(rgb.a, 1.f);
    CVector2 m = r.readMap();
    EXPECT_EQ(m.y, 10.f);
    CQuaternion q = r.readQuaternion();
    EXPECT_EQ(q.s, 4.f);
    EXPECT_EQ(q.n.x, 1.f);
    EXPECT_EQ(q.n.z, 3.f);
    EXPECT_EQ(take_string(r.readString()), "name");
    char xyz[3];
    EXPECT_EQ(r.readData(xyz, 3), 0);
    EXPECT_EQ(memcmp(xyz, "xyz", 3), 0);
    EXPECT_TRUE(r.eod());
    EXPECT_FALSE(r.failed);
  }
}

TEST(DataReader, ScalarAndStringEncodings) {
  CDataReader r;
  const uint8_t bytes[] = {1, 2, 3, 0xFF, 'a', 'b', 'c', 0, 'a', 'b', 13, 10, 'z'};
  r.get(bytes, sizeof bytes);
  EXPECT_EQ(r.readUInt24(), 0x030201u);
  EXPECT_EQ(r.position, 3u);
  EXPECT_EQ(r.readChar(), 255);
  EXPECT_EQ(take_string(r.readString()), "abc");
  EXPECT_EQ(r.position, 8u);
  EXPECT_EQ(take_string(r.readString10()), "ab\r");
  EXPECT_EQ(r.position, 12u);
  // No terminator before the end: a failed read, the position at the end.
  EXPECT_EQ(take_string(r.readString()), "");
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(r.eod());
}

TEST(DataReader, ReadsPastTheEndFailAndSaySo) {
  CDataReader r;
  const uint8_t two[] = {1, 2};
  r.get(two, 2);
  EXPECT_EQ(r.readInt(), 0);
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(r.eod()) << "a loop on eod() ends";
  r.get(two, 2);
  r.failed = false;
  EXPECT_EQ(r.readData(3), nullptr);
  uint8_t dst[4] = {9, 9, 9, 9};
  r.get(two, 2);
  EXPECT_EQ(r.readData(dst, 4), -1);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(r.readDouble(), 0.0);
  // An empty reader.
  CDataReader e;
  EXPECT_EQ(e.readUInt(), 0u);
  EXPECT_TRUE(e.failed);
  free(e.readString10());
}

TEST(DataReader, LongStringsAreReadWhole) {
  CDataContainer c;
  std::string s(5000, 'q');
  c.storeString(s.c_str());
  c.storeInt(77);
  Bytes b = block_of(c);
  CDataReader r;
  ASSERT_GT(r.getLZ(b.data(), b.size()), 0);
  EXPECT_EQ(take_string(r.readString()), s);
  EXPECT_EQ(r.readInt(), 77);
}

TEST(DataReader, RawModeBlocksAreThePlainBytes) {
  CDataContainer c;
  c.setRaw();
  c.storeData("plain", 5);
  c.compress();
  Bytes b = block_of(c);
  EXPECT_EQ(b, (Bytes{5, 0, 0, 0, 5, 0, 0, 0, 'p', 'l', 'a', 'i', 'n'}));
  CDataReader r;
  r.setRaw();
  ASSERT_EQ(r.getLZ(b.data(), b.size()), 13);
  EXPECT_EQ(Bytes(r.getData(), r.getData() + r.getSize()), (Bytes{'p', 'l', 'a', 'i', 'n'}));
  // From the image: the pointer moves past the header and the R bytes.
  ImageGuard guard;
  Bytes twice = b;
  twice.insert(twice.end(), b.begin(), b.end());
  SetQORTemporaryFile(twice.data(), (int)twice.size());
  ASSERT_EQ(r.getLZ((FILE*)nullptr), 0);
  EXPECT_EQ(MyFILEBuffer, twice.data() + 13);
  ASSERT_EQ(r.getLZ((MyFILE*)nullptr), 0);
  EXPECT_EQ(r.getSize(), 5u);
  EXPECT_EQ(r.getLZ((FILE*)nullptr), -1) << "image used up";
}

TEST(DataReader, GetCopiesBytesFromMemoryAndStreams) {
  CDataReader r;
  EXPECT_EQ(r.get("abcd", 4), 0);
  EXPECT_EQ(r.getSize(), 4u);
  EXPECT_EQ(r.readChar(), 'a');
  FILE* f = file_with(Bytes{1, 2, 3});
  EXPECT_EQ(r.get(f, 3), 1);
  EXPECT_EQ(r.position, 0u);
  EXPECT_EQ(r.readUInt24(), 0x030201u);
  rewind(f);
  EXPECT_EQ(r.get(f, 4), 0) << "one fread of 4 bytes finds 3";
  EXPECT_EQ(r.getSize(), 0u);
  fclose(f);
}

TEST(DataReader, MemoryBlockOccupiesPPlus8) {
  CDataContainer c;
  for (int i = 0; i < 100; i++) c.storeInt(i * 7919);
  Bytes b = block_of(c);
  uint32_t P = c.getLZLength();
  b.resize(b.size() + 50, 0xEE);  // what follows the block is not read
  CDataReader r;
  EXPECT_EQ(r.getLZ(b.data(), b.size()), (long)P + 8);
  Bytes p100 = header(100, 0);
  p100.resize(108);
  EXPECT_EQ(r.getLZ(p100.data(), p100.size()), 108);
  EXPECT_EQ(r.getSize(), 0u);
}

TEST(DataReader, EmptyBlocksConsumeOnlyTheirHeader) {
  ImageGuard guard;
  for (const Bytes& h : {header(0, 50), header(50, 0)}) {
    Bytes image = h;
    image.resize(64, 0);
    SetQORTemporaryFile(image.data(), (int)image.size());
    CDataReader r;
    EXPECT_EQ(r.getLZ((FILE*)nullptr), 0);
    EXPECT_EQ(r.getSize(), 0u);
    EXPECT_EQ(r.getData(), nullptr);
    EXPECT_EQ(MyFILEBuffer, image.data() + 8);
    ClearQORTemporaryFile();
  }
}

TEST(DataReader, BlocksFromStreamImageAndMyFile) {
  CDataContainer c;
  Bytes text = lzfix::wordy_text(20000, 11);
  c.storeData(text.data(), text.size());
  Bytes one = block_of(c);
  Bytes two = one;
  two.insert(two.end(), one.begin(), one.end());
  auto check = [&](CDataReader& r) {
    ASSERT_EQ(r.getSize(), text.size());
    EXPECT_EQ(Bytes(r.getData(), r.getData() + r.getSize()), text);
  };
  {
    FILE* f = file_with(two);
    CDataReader r;
    ASSERT_EQ(r.getLZ(f), 0);
    check(r);
    ASSERT_EQ(r.getLZ(f), 0);
    check(r);
    EXPECT_EQ(r.getLZ(f), -1) << "end of file";
    EXPECT_EQ(r.getSize(), 0u);
    fclose(f);
  }
  {
    ImageGuard guard;
    SetQORTemporaryFile(two.data(), (int)two.size());
    CDataReader r;
    ASSERT_EQ(r.getLZ((FILE*)nullptr), 0);
    check(r);
    EXPECT_EQ(MyFILEBuffer, two.data() + one.size());
    MyFILE* none = nullptr;
    ASSERT_EQ(r.getLZ(none), 0);
    check(r);
  }
  {
    MyFILE* m = Myfopen(two.data(), (int)two.size());
    CDataReader r;
    ASSERT_EQ(r.getLZ(m), 0);
    check(r);
    Inflate* rec = r.getLZnfo(m);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->raw_length, text.size());
    EXPECT_EQ(rec->data[0], 0x78);
    EXPECT_EQ(rec->data[1], 0xDA);
    uint8_t* out = DeflateDatasZLIB(rec);
    EXPECT_EQ(Bytes(out, out + text.size()), text);
    free(out);
    FreeInflate(rec);
    Myfclose(m);
  }
}

TEST(DataReader, RecordsUnpackOnWorkerThreads) {
  Bytes stream;
  std::vector<Bytes> texts;
  for (int i = 0; i < 6; i++) {
    CDataContainer c;
    texts.push_back(lzfix::wordy_text(30000 + i * 1000, 20 + i));
    c.storeData(texts.back().data(), texts.back().size());
    Bytes b = block_of(c);
    stream.insert(stream.end(), b.begin(), b.end());
  }
  FILE* f = file_with(stream);
  CDataReader r;
  std::vector<Inflate*> records;
  for (int i = 0; i < 6; i++) records.push_back(r.getLZnfo(f));
  fclose(f);
  std::vector<Bytes> results(6);
  std::vector<std::thread> workers;
  for (int i = 0; i < 6; i++)
    workers.emplace_back([&, i] {
      uint8_t* out = DeflateDatasZLIB(records[i]);
      if (out) results[i].assign(out, out + records[i]->raw_length);
      free(out);
    });
  for (auto& w : workers) w.join();
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(results[i], texts[i]);
    FreeInflate(records[i]);
  }
}

TEST(DataReader, DamagedBlocksAreRefusedBeforeAllocating) {
  CDataContainer c;
  Bytes text = lzfix::wordy_text(6000, 12);
  c.storeData(text.data(), text.size());
  Bytes good = block_of(c);
  uint32_t P = c.getLZLength();

  struct Case {
    const char* name;
    Bytes block;
  };
  std::vector<Case> cases;
  Bytes b = good;
  b.resize(b.size() - 10);
  cases.push_back({"payload cut short", b});
  b = header(0xFFFFFFF8u, 100);  // P + 16 wraps in 32 bits
  b.resize(64);
  cases.push_back({"P wraps", b});
  b = good;
  uint32_t huge = 0x7FFFFFFF;
  memcpy(b.data() + 4, &huge, 4);
  cases.push_back({"R far beyond what P can hold", b});
  b = good;
  uint32_t more = (uint32_t)text.size() + 1;
  memcpy(b.data() + 4, &more, 4);
  cases.push_back({"R beyond the stream", b});
  b = good;
  for (int i = 8; i < 20; i++) b[i] = 0xFF;
  cases.push_back({"damaged stream", b});
  cases.push_back({"header cut short", Bytes{1, 0, 0}});

  for (const Case& k : cases) {
    CDataReader r;
    EXPECT_EQ(r.getLZ(k.block.data(), k.block.size()), -1) << k.name;
    EXPECT_EQ(r.getSize(), 0u) << k.name;
    EXPECT_EQ(r.getData(), nullptr) << k.name;
    FILE* f = file_with(k.block);
    EXPECT_EQ(r.getLZ(f), -1) << k.name;
    rewind(f);
    Inflate* rec = r.getLZnfo(f);
    if (rec) {
      // Only the stream damage passes the header checks; unpacking refuses it.
      EXPECT_EQ(DeflateDatasZLIB(rec), nullptr) << k.name;
      FreeInflate(rec);
    }
    fclose(f);
  }
  // A damaged Adler-32 alone: the own decoder unpacks it.
  b = good;
  b[8 + P - 1] ^= 0x5A;
  CDataReader r;
  ASSERT_EQ(r.getLZ(b.data(), b.size()), (long)b.size());
  EXPECT_EQ(Bytes(r.getData(), r.getData() + r.getSize()), text);
}
