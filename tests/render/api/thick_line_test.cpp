// The round-capped thick line on the shared triangle batch: several strokes
// drawn in one frame each leave their own pixels, read back once at the end,
// whatever culling the caller left; and a batch first used before the back
// end exists draws once it does.
#include "batch_fixture.h"
#include "render/api/thick_line.h"

namespace {

using ThickLineFrame = BatchTest;

const int kRows[] = {3, 8, 13, 18, 23, 28};
const int kColours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// Six horizontal strokes, one batch draw each, in colours of their own;
// every second one runs right to left.
void six_strokes() {
  for (int i = 0; i < 6; i++) {
    const float y = float(kRows[i]) + 0.5f, x0 = i % 2 ? 26.0f : 6.0f, x1 = i % 2 ? 6.0f : 26.0f;
    Drawlinestuff(x0, y, x1, y, 1.5f, 1.5f, kColours[i][0] / 255.0f, kColours[i][1] / 255.0f,
                  kColours[i][2] / 255.0f, 1);
  }
}

void expect_six_strokes(const Shot& s, const char* when) {
  for (int i = 0; i < 6; i++)
    EXPECT_TRUE(rgb_near(s, 16, kRows[i], kColours[i][0], kColours[i][1], kColours[i][2], 8))
        << when << ", stroke " << i;
  // Between the strokes and beyond their caps the surface stays black.
  EXPECT_TRUE(rgb_near(s, 16, 5, 0, 0, 0, 8)) << when;
  EXPECT_TRUE(rgb_near(s, 2, 13, 0, 0, 0, 8)) << when;
}

// A draw leaves culling on behind it; the strokes after the first must not
// be culled by it, and the caller's culling ends as a draw leaves it.
TEST_F(ThickLineFrame, EveryStrokeOfAFrameShowsWhateverTheCullingLeft) {
  const struct {
    int cull;   // PARAM_CULL set before the strokes
    int after;  // STATE_CULL after them
  } cases[] = {{0, 0}, {4, 0}, {5, 1}};
  for (const auto& c : cases) {
    Render.SetParams(PARAM_CULL, c.cull);
    frame(0, 0, 0);
    const int before = TriangleBatchDraws();
    six_strokes();
    EXPECT_EQ(TriangleBatchDraws() - before, 6);
    EXPECT_EQ(Render.getState(STATE_CULL), c.after) << "culling " << c.cull;
    const std::string when = "culling " + std::to_string(c.cull);
    expect_six_strokes(shot(), when.c_str());
  }
  Render.SetParams(PARAM_CULL, 5);
}

// Its own suite, so CTest runs it in a process of its own, where the batch is
// first asked for before any back end exists (run with the others in one
// process, only the drawing part remains).
TEST(ThickLineBeforeTheBackEnd, TheBatchDrawsOnceTheBackEndExists) {
  if (!MTLHasRenderer()) {
    Drawlinestuff(6, 3.5f, 26, 3.5f, 1.5f, 1.5f, 1, 1, 1, 1);
    EXPECT_EQ(TriangleBatchDraws(), 0) << "nothing to draw on yet";
  }
  if (!api_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  Render.SetViewport(0, 0, kApiW, kApiH);
  Render.SetParams(PARAM_BLEND, 0);
  Render.BEGIN();
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  six_strokes();
  Render.Flush();
  IMAGE_DATAS img;
  Render.GetScreenRAW(&img);
  Shot s;
  s.w = img.width;
  s.h = img.height;
  s.px.assign(img.data, img.data + size_t(img.width) * size_t(img.height) * 4);
  free(img.data);
  Render.END();
  Render.FlipDoubleBuffer();
  expect_six_strokes(s, "after the back end came");
}

}  // namespace
