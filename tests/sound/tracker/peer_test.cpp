// The tick players and the mixer against libxmp on the generated modules:
// the (order, row) sequence and the row start frames, and the loudness of
// every row compared on L + R after one gain (our mix halves every voice).
// The modules keep clear of the few readings where the player differs from
// libxmp on purpose (a sample number without a note restarts the sample, an
// arpeggio leaves its last note, the S3M volume column holds for the whole
// row, XM fadeout runs without a key off); the unit tests pin those.
// QOR_TRACKER_ROWS=1 lists the rows that differ.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "tests/sound/tracker/render.h"

namespace {

using tracker_test::Rendering;

Rendering libxmp_render(const std::string& path) {
  Rendering out;
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module(ctx, const_cast<char*>(path.c_str())) != 0) {
    xmp_free_context(ctx);
    return out;
  }
  xmp_start_player(ctx, OUTPUT_RATE, 0);
  xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
  xmp_set_player(ctx, XMP_PLAYER_MIX, 100);
  int64_t frames = 0;
  int last_pos = -1, last_row = -1;
  while (xmp_play_frame(ctx) == 0) {
    xmp_frame_info fi;
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    if (fi.pos != last_pos || fi.row != last_row) out.rows.push_back({fi.pos, fi.row, frames});
    last_pos = fi.pos, last_row = fi.row;
    const int16_t* b = static_cast<const int16_t*>(fi.buffer);
    out.stereo.insert(out.stereo.end(), b, b + fi.buffer_size / 2);
    frames += fi.buffer_size / 4;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return out;
}

std::vector<double> mono(const std::vector<int16_t>& stereo) {
  std::vector<double> m(stereo.size() / 2);
  for (size_t i = 0; i < m.size(); i++) m[i] = double(stereo[2 * i]) + double(stereo[2 * i + 1]);
  return m;
}

double dot(const std::vector<double>& a, const std::vector<double>& b, size_t from, size_t to, int lag = 0) {
  double s = 0;
  for (size_t i = from; i < to; i++) {
    const int64_t j = int64_t(i) + lag;
    if (j >= 0 && size_t(j) < b.size() && i < a.size()) s += a[i] * b[size_t(j)];
  }
  return s;
}

double rms_db(const std::vector<double>& a, size_t from, size_t to) {
  const double e = dot(a, a, from, to) / double(std::max<size_t>(to - from, 1));
  return 10 * std::log10(e / (65536.0 * 65536.0) + 1e-30);
}

// Per-row loudness of ours against libxmp's, after one gain that gives
// both the same energy: how many rows (above -40 dBFS) differ by more than
// 1 dB, and the correlation of the two loudness curves.
struct Compared {
  size_t rows = 0, rows_off = 0;
  double curve = 0;
};

Compared compare(const Rendering& ours, const Rendering& ref) {
  std::vector<double> a = mono(ours.stereo), b = mono(ref.stereo);
  const size_t n = std::min(a.size(), b.size());
  const double gain = std::sqrt(dot(b, b, 0, n) / std::max(dot(a, a, 0, n), 1.0));
  for (double& x : a) x *= gain;
  Compared c;
  std::vector<double> la, lb;
  for (size_t k = 0; k + 1 < ref.rows.size(); k++) {
    const size_t from = size_t(ref.rows[k].frame), to = std::min(size_t(ref.rows[k + 1].frame), n);
    if (to <= from || rms_db(b, from, to) < -40) continue;
    la.push_back(rms_db(a, from, to));
    lb.push_back(rms_db(b, from, to));
    c.rows++;
    if (std::fabs(la.back() - lb.back()) > 1.0) {
      c.rows_off++;
      if (getenv("QOR_TRACKER_ROWS")) std::printf("  (%d, %d) ours %.1f libxmp %.1f\n", ref.rows[k].order, ref.rows[k].row, la.back(), lb.back());
    }
  }
  const double ma = std::accumulate(la.begin(), la.end(), 0.0) / double(std::max<size_t>(la.size(), 1));
  const double mb = std::accumulate(lb.begin(), lb.end(), 0.0) / double(std::max<size_t>(lb.size(), 1));
  double sab = 0, saa = 0, sbb = 0;
  for (size_t k = 0; k < la.size(); k++) {
    sab += (la[k] - ma) * (lb[k] - mb);
    saa += (la[k] - ma) * (la[k] - ma);
    sbb += (lb[k] - mb) * (lb[k] - mb);
  }
  c.curve = sab / std::sqrt(std::max(saa * sbb, 1e-12));
  return c;
}

// openmpt123's rendering of the module (a WAV beside it), its samples.
std::vector<int16_t> openmpt_render(const std::string& path) {
  std::vector<int16_t> out;
  if (!qor_test::have_tool("openmpt123")) return out;
  const std::string wav = path + ".wav";
  if (!qor_test::run("openmpt123 --quiet --render --force --samplerate 44100 --filter 2 --ramping 0 --no-float "
                     "--dither 0 " + path + " >/dev/null 2>&1"))
    return out;
  std::vector<uint8_t> b;
  qor::read_whole_file(wav.c_str(), b, size_t(1) << 28);
  // The "data" chunk of the RIFF file.
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t n = 0;
    std::memcpy(&n, &b[at + 4], 4);
    if (std::memcmp(&b[at], "data", 4) == 0) {
      n = uint32_t(std::min<size_t>(n, b.size() - at - 8));
      out.resize(n / 2);
      std::memcpy(out.data(), &b[at + 8], out.size() * 2);
      break;
    }
    at += 8 + n + (n & 1);
  }
  return out;
}

class TrackerPeer : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(TrackerPeer, RowsLoudnessAndShapeFollowLibxmp) {
  if (tracker_test::module_dir().empty()) QOR_SKIP_OR_FAIL("python3 or the module writer is missing");
  const std::string name = GetParam();
  const std::vector<uint8_t> bytes = tracker_test::module_bytes(name);
  Mod* song = new Mod();
  ASSERT_TRUE(ReadMusicMem(reinterpret_cast<const char*>(bytes.data()), int32_t(bytes.size()), song)) << name;
  const Rendering ours = tracker_test::render_song(song);
  const Rendering ref = libxmp_render(tracker_test::module_path(name));
  FreeModSong(song);
  ASSERT_FALSE(ref.rows.empty()) << "libxmp refused " << name;
  // The same rows in the same order, each starting within one tick.
  EXPECT_EQ(ours.rows.size(), ref.rows.size()) << name;
  for (size_t k = 0; k < std::min(ours.rows.size(), ref.rows.size()); k++) {
    if (ours.rows[k].row != ref.rows[k].row || ours.rows[k].order != ref.rows[k].order) {
      ADD_FAILURE() << name << " row " << k << ": ours (" << ours.rows[k].order << ", " << ours.rows[k].row
                    << ") libxmp (" << ref.rows[k].order << ", " << ref.rows[k].row << ")";
      break;
    }
    EXPECT_EQ(ours.rows[k].row, ref.rows[k].row) << name << " row " << k;
    EXPECT_NEAR(double(ours.rows[k].frame), double(ref.rows[k].frame), 1000.0) << name << " row " << k;
  }
  EXPECT_NEAR(double(ours.stereo.size()), double(ref.stereo.size()), 2000.0 * 2);
  const Compared c = compare(ours, ref);
  EXPECT_GT(c.rows, 50u);
  std::printf("%s: %zu of %zu rows off by more than 1 dB, loudness curves correlate %.3f\n", name.c_str(), c.rows_off, c.rows, c.curve);
  EXPECT_LE(c.rows_off * 20, c.rows) << name;
  EXPECT_GE(c.curve, 0.8) << name;
  // openmpt123 as a second peer, on libxmp's row timing: it starts a row-0
  // tempo command a tick later, which the per-row loudness absorbs. Where
  // the two peers disagree with each other (the MOD's pattern delay over a
  // vibrato slide) ours may differ from openmpt123 as much as libxmp does.
  Rendering mpt;
  mpt.stereo = openmpt_render(tracker_test::module_path(name));
  if (mpt.stereo.empty()) QOR_SKIP_OR_FAIL("openmpt123 is missing or failed");
  mpt.rows = ref.rows;
  EXPECT_NEAR(double(mpt.stereo.size()) / 2, double(ours.stereo.size()) / 2, 0.2 * OUTPUT_RATE) << name;
  const Compared m = compare(ours, mpt), peers = compare(ref, mpt);
  std::printf("%s against openmpt123: %zu of %zu rows off by more than 1 dB, curves correlate %.3f"
              " (libxmp against openmpt123: %zu rows, %.3f)\n",
              name.c_str(), m.rows_off, m.rows, m.curve, peers.rows_off, peers.curve);
  EXPECT_LE(m.rows_off * 20, m.rows + peers.rows_off * 20) << name;
  EXPECT_GE(m.curve, std::min(0.8, peers.curve - 0.1)) << name;
}

INSTANTIATE_TEST_SUITE_P(Modules, TrackerPeer, ::testing::Values("effects.mod", "effects.s3m", "effects.xm"),
                         [](const auto& info) {
                           std::string s = info.param;
                           std::replace(s.begin(), s.end(), '.', '_');
                           return s;
                         });
