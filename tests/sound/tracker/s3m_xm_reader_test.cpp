// The S3M and XM readers on modules built here byte by byte, and every
// count, pointer and size they refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sound/tracker/song.h"

namespace {

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// An S3M of one instrument (at 0x60 paragraphs = byte 0x600) and one
// pattern (byte 0x700); the sample data at byte 0x800.
struct S3MImage {
  uint16_t orders = 2, instruments = 1, patterns = 1;
  std::vector<uint8_t> settings = {0, 7, 8, 15, 255};
  uint32_t c2spd = 8363, length = 4;
  uint8_t flags = 0;
  std::vector<uint8_t> data = {127, 255, 0, 128};
  std::vector<uint8_t> pattern;  // packed rows after the length word

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b(0x800, 0);
    std::memcpy(b.data(), "s3m test", 8);
    put16(b, 32, orders), put16(b, 34, instruments), put16(b, 36, patterns);
    std::memcpy(&b[44], "SCRM", 4);
    b[48] = 64, b[49] = 4, b[50] = 150;
    for (size_t i = 0; i < 32; i++) b[64 + i] = i < settings.size() ? settings[i] : 255;
    for (int i = 0; i < orders; i++) b[96 + size_t(i)] = 0;
    const size_t pointers = 96 + orders;
    for (int i = 0; i < instruments; i++) put16(b, pointers + 2 * size_t(i), 0x60);
    for (int i = 0; i < patterns; i++) put16(b, pointers + 2 * instruments + 2 * size_t(i), 0x70);
    b[0x600] = 1;
    b[0x600 + 13] = 0, put16(b, 0x600 + 14, 0x80);
    put32(b, 0x600 + 16, length);
    b[0x600 + 28] = 50, b[0x600 + 31] = flags;
    put32(b, 0x600 + 32, c2spd);
    std::memcpy(&b[0x600 + 48], "sample one", 10);
    std::vector<uint8_t> rows = pattern;
    if (rows.empty()) rows.assign(64, 0);
    put16(b, 0x700, uint32_t(rows.size() + 2));
    std::memcpy(&b[0x702], rows.data(), rows.size());
    b.resize(0x800);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
};

// An XM with one pattern and one instrument of one 8-bit sample.
struct XMImage {
  uint16_t song_length = 1, channels = 2, patterns = 1, instruments = 1, rows = 4;
  std::vector<uint8_t> packed = {0x80, 0x80};
  std::vector<uint8_t> sample = {10, 250, 3};  // deltas
  uint8_t type = 1, volume_points = 2, volume_sustain = 1, volume_type = 1;
  uint16_t samples_in_instrument = 1;
  int32_t declared_length = -1;  // sample bytes the header gives (-1: the data's)

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b(60, 0);
    std::memcpy(b.data(), "Extended Module: xm test", 24);
    b[37] = 0x1A;
    put32(b, 60, 276);
    put16(b, 64, song_length), put16(b, 66, 0), put16(b, 68, channels), put16(b, 70, patterns);
    put16(b, 72, instruments), put16(b, 74, 1), put16(b, 76, 3), put16(b, 78, 140);
    b.resize(336, 0);
    for (int p = 0; p < patterns; p++) {
      const size_t at = b.size();
      put32(b, at, 9);
      b.push_back(0);
      put16(b, at + 5, rows), put16(b, at + 7, uint32_t(packed.size()));
      b.insert(b.end(), packed.begin(), packed.end());
    }
    for (int i = 0; i < instruments; i++) {
      const size_t at = b.size();
      std::vector<uint8_t> h(263, 0);
      put32(h, 0, 263);
      std::memcpy(&h[4], "instrument", 10);
      put16(h, 27, samples_in_instrument);
      put32(h, 29, 40);
      put16(h, 129, 0), put16(h, 131, 64), put16(h, 133, 10), put16(h, 135, 32);
      h[225] = volume_points, h[227] = volume_sustain, h[233] = volume_type;
      put16(h, 239, 1024);
      b.insert(b.end(), h.begin(), h.end());
      (void)at;
      for (int s = 0; s < samples_in_instrument; s++) {
        std::vector<uint8_t> sh(40, 0);
        put32(sh, 0, declared_length >= 0 ? uint32_t(declared_length) : uint32_t(sample.size()));
        sh[12] = 40, sh[13] = uint8_t(-16), sh[14] = type, sh[15] = 128, sh[16] = 12;
        std::memcpy(&sh[18], "sample", 6);
        b.insert(b.end(), sh.begin(), sh.end());
      }
      for (int s = 0; s < samples_in_instrument; s++) b.insert(b.end(), sample.begin(), sample.end());
    }
    return b;
  }
};

bool read_s3m(const std::vector<uint8_t>& b, Mod* m) {
  return ReadS3MSongMem(reinterpret_cast<const char*>(b.data()), int32_t(b.size()), m);
}
bool read_xm(const std::vector<uint8_t>& b, Mod* m) {
  return ReadXMSongMem(reinterpret_cast<const char*>(b.data()), int32_t(b.size()), m);
}

struct SongHolder {
  Mod* m = new Mod();
  ~SongHolder() { FreeModSong(m); }
};

}  // namespace

TEST(S3MReader, HeaderPansInstrumentsAndSamples) {
  SongHolder s;
  S3MImage img;
  ASSERT_TRUE(read_s3m(img.bytes(), s.m));
  const Mod& m = *s.m;
  EXPECT_EQ(m.isS3M, 1);
  EXPECT_EQ(m.isXM, 0);
  EXPECT_STREQ(m.name, "s3m test");
  EXPECT_EQ(m.speed, 4);
  EXPECT_EQ(m.tempo, 150);
  EXPECT_EQ(m.songLength, 2);
  // L1, L8, R1, R8, unused.
  EXPECT_FLOAT_EQ(m.channelPan[0], 0.5f);
  EXPECT_FLOAT_EQ(m.channelPan[1], 0.0f);
  EXPECT_FLOAT_EQ(m.channelPan[2], 0.5f);
  EXPECT_FLOAT_EQ(m.channelPan[3], 1.0f);
  EXPECT_FLOAT_EQ(m.channelPan[4], 0.0f);
  const Sample& smp = m.samples[1];
  EXPECT_EQ(smp.finetune, 0);
  EXPECT_EQ(smp.noteOffset, 13);
  EXPECT_EQ(smp.fileOffset, 0x800);
  EXPECT_EQ(smp.volume, 50);
  ASSERT_NE(smp.data, nullptr);
  EXPECT_EQ(smp.data[0], 0);
  EXPECT_EQ(smp.data[1], 24576);
  EXPECT_EQ(smp.data[2], -24384);
}

TEST(S3MReader, C2SpdZeroKeepsTheScale) {
  SongHolder s;
  S3MImage img;
  img.c2spd = 0;
  ASSERT_TRUE(read_s3m(img.bytes(), s.m));
  EXPECT_EQ(s.m->samples[1].finetune, 0);
  EXPECT_EQ(s.m->samples[1].noteOffset, 0);
}

TEST(S3MReader, PackedEntries) {
  SongHolder s;
  S3MImage img;
  img.pattern = {
      0x20 | 1, 0x40, 1,         // row 0, channel 1: C-4 instrument 1
      0x40 | 2, 33,              // channel 2: only the volume
      0x80 | 31, 3, 0x25,        // channel 31: C25 (a break to 25), the row goes on
      0x20 | 3, 0x42, 0,         // channel 3: D-4 with no instrument: the last one of channel 3 (none yet)
      0,                         // end of row 0
      0x20 | 1, 0x43, 0, 0,      // row 1, channel 1: D#4 with the channel's last instrument
      0x20 | 1, 0xFE, 0, 0,      // row 2: the note cut
  };
  img.pattern.resize(img.pattern.size() + 61, 0);
  ASSERT_TRUE(read_s3m(img.bytes(), s.m));
  const ModPattern& p = s.m->patterns[0];
  EXPECT_EQ(p.channels[1][0].note, 48 + 13);
  EXPECT_EQ(p.channels[1][0].sample, 1);
  EXPECT_EQ(p.channels[2][0].volume, 33);
  EXPECT_EQ(p.channels[2][0].note, -1);
  EXPECT_EQ(p.channels[2][0].effect, 0);
  EXPECT_EQ(p.channels[31][0].effect, 3);
  EXPECT_EQ(p.channels[31][0].param, 25);
  EXPECT_EQ(p.channels[3][0].note, 50);  // instrument 0: no offset
  EXPECT_EQ(p.channels[1][1].note, 51 + 13);
  EXPECT_EQ(p.channels[1][1].sample, 1);
  EXPECT_GT(p.channels[1][2].note, 107);
  EXPECT_EQ(p.channels[0][0].volume, 255);
  EXPECT_EQ(s.m->nbChannels, 32);
}

TEST(S3MReader, CountsPointersAndSizesPastTheirTablesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"orders past 4,096", [](std::vector<uint8_t>& b) { put16(b, 32, 5000); }},
      {"instruments past 255", [](std::vector<uint8_t>& b) { put16(b, 34, 256); }},
      {"patterns past 512", [](std::vector<uint8_t>& b) { put16(b, 36, 513); }},
      {"instrument pointer past the end", [](std::vector<uint8_t>& b) { put16(b, 98, 0x4000); }},
      {"pattern pointer past the end", [](std::vector<uint8_t>& b) { put16(b, 100, 0x4000); }},
      {"sample past the end", [](std::vector<uint8_t>& b) { put32(b, 0x600 + 16, 0x10000); }},
      {"16-bit stereo sample past the end", [](std::vector<uint8_t>& b) { b[0x600 + 31] = 6; }},
      {"pattern cut short", [](std::vector<uint8_t>& b) { b.resize(0x710); }},
      {"header cut short", [](std::vector<uint8_t>& b) { b.resize(90); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = S3MImage{}.bytes();
    c.spoil(b);
    EXPECT_EQ(AddMusicMem(reinterpret_cast<const char*>(b.data()), int32_t(b.size())), -1) << c.what;
  }
  FreeModList();
}

TEST(XMReader, HeaderPatternsInstrumentsAndDeltas) {
  SongHolder s;
  XMImage img;
  img.packed = {0x80 | 0x1F, 49, 1, 0x20, 13, 0x25,  // row 0 ch 0: every field, D25 decimal
                0x80,                               // row 0 ch 1: empty
                97, 1, 0, 0, 0,                     // row 1 ch 0: key off unpacked
                0, 2, 0x30, 1, 2,                   // row 1 ch 1: note byte 0 is no note, the rest kept
                0x81, 120};                         // row 2 ch 0: a note byte past 97 is no note
  ASSERT_TRUE(read_xm(img.bytes(), s.m));
  const Mod& m = *s.m;
  EXPECT_EQ(m.isXM, 1);
  EXPECT_STREQ(m.name, "xm test");
  EXPECT_EQ(m.nbChannels, 2);
  EXPECT_EQ(m.speed, 3);
  EXPECT_EQ(m.tempo, 140);
  EXPECT_EQ(m.linearFrequency, 1);
  const ModPattern& p = m.patterns[0];
  EXPECT_EQ(p.rows, 4);
  EXPECT_EQ(p.channels[0][0].note, 49);
  EXPECT_EQ(p.channels[0][0].volume, 0x20);
  EXPECT_EQ(p.channels[0][0].param, 25);
  EXPECT_EQ(p.channels[1][0].note, -1);
  EXPECT_EQ(p.channels[0][1].note, 97);
  EXPECT_EQ(p.channels[1][1].note, -1);
  EXPECT_EQ(p.channels[1][1].sample, 2);
  EXPECT_EQ(p.channels[1][1].volume, 0x30);
  EXPECT_EQ(p.channels[1][1].param, 2);
  EXPECT_EQ(p.channels[0][2].note, -1);
  EXPECT_EQ(p.channels[0][3].note, -1);
  const ModInstrument& ins = m.instruments[1];
  EXPECT_STREQ(ins.name, "instrument");
  EXPECT_EQ(ins.nbSamples, 1);
  EXPECT_EQ(ins.fadeout, 1024);
  EXPECT_EQ(ins.volumeEnvelope[1].y, 32);
  const Sample& smp = ins.samples[0];
  EXPECT_EQ(smp.finetune, -16);
  EXPECT_EQ(smp.relativeNote, 12);
  EXPECT_EQ(smp.loopType, 1);
  ASSERT_EQ(smp.length, 3);
  EXPECT_EQ(smp.data[0], 2560);
  EXPECT_EQ(smp.data[1], 1024);
  EXPECT_EQ(smp.data[2], 1792);
}

TEST(XMReader, SixteenBitSamplesHalveTheirCounts) {
  SongHolder s;
  XMImage img;
  img.type = 0x10 | 2;
  img.sample.assign(100, 0);
  img.sample[0] = 0xFF, img.sample[1] = 0x7F, img.sample[2] = 0x02;  // 32767, then +2 wraps
  ASSERT_TRUE(read_xm(img.bytes(), s.m));
  const Sample& smp = s.m->instruments[1].samples[0];
  EXPECT_EQ(smp.is16Bit, 1);
  EXPECT_EQ(smp.length, 50);
  EXPECT_EQ(smp.loopType, 2);
  EXPECT_EQ(smp.data[0], 32767);
  EXPECT_EQ(smp.data[1], -32767);
}

TEST(XMReader, EmptyPatternsAndInstrumentsWithoutSamples) {
  SongHolder s;
  XMImage img;
  img.packed.clear();
  img.samples_in_instrument = 0;
  ASSERT_TRUE(read_xm(img.bytes(), s.m));
  EXPECT_EQ(s.m->patterns[0].channels[0][3].note, -1);
  EXPECT_EQ(s.m->instruments[1].nbSamples, 0);
  EXPECT_EQ(s.m->instruments[1].samples, nullptr);
}

TEST(XMReader, CountsPointsRowsAndSizesPastTheirTablesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(XMImage&)> spoil;
  } cases[] = {
      {"33 channels", [](XMImage& x) { x.channels = 33; }},
      {"no patterns", [](XMImage& x) { x.patterns = 0; }},
      {"129 instruments", [](XMImage& x) { x.instruments = 129; }},
      {"257 orders", [](XMImage& x) { x.song_length = 257; }},
      {"13 envelope points", [](XMImage& x) { x.volume_points = 13; }},
      {"sustain past the points", [](XMImage& x) { x.volume_sustain = 2; }},
      {"no rows", [](XMImage& x) { x.rows = 0; }},
      {"257 rows", [](XMImage& x) { x.rows = 257; }},
      {"sample past the end", [](XMImage& x) { x.declared_length = 0x7FFFFFF0; }},
  };
  for (const Case& c : cases) {
    XMImage img;
    c.spoil(img);
    const std::vector<uint8_t> b = img.bytes();
    EXPECT_EQ(AddMusicMem(reinterpret_cast<const char*>(b.data()), int32_t(b.size())), -1) << c.what;
  }
  std::vector<uint8_t> cut = XMImage{}.bytes();
  cut.resize(340);  // inside the pattern header
  EXPECT_EQ(AddMusicMem(reinterpret_cast<const char*>(cut.data()), int32_t(cut.size())), -1);
  EXPECT_EQ(Liste_mods_nm, 0);
}
