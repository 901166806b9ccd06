// Texture pixel access through a pixel handle, on a small table of slots.
#include <gtest/gtest.h>

#include <vector>

#include "script/compiler/hashmap.h"

namespace {

struct Slot {
  std::vector<uint8_t> colour, bump;
  int width = 0, height = 0;
  int32_t colour_changed = 0, bump_changed = 0;
};

Slot slots[4];

bool lookup(int slot, int map, ScriptTextureMap* out) {
  if (slot < 0 || slot >= 4) return false;
  Slot& s = slots[slot];
  std::vector<uint8_t>& px = map == HASHMAP_COLOUR ? s.colour : s.bump;
  out->used = px.empty() ? 0 : 1;
  out->pixels = px.empty() ? nullptr : px.data();
  out->width = s.width;
  out->height = s.height;
  out->changed = map == HASHMAP_COLOUR ? &s.colour_changed : &s.bump_changed;
  return true;
}

class HashMapTest : public testing::Test {
 protected:
  void SetUp() override {
    script_texture_map = lookup;
    for (Slot& s : slots) s = Slot();
    slots[0] = {std::vector<uint8_t>(16 * 4 * 4, 0), std::vector<uint8_t>(16 * 4, 200), 16, 4};
    slots[1] = {std::vector<uint8_t>(8 * 2 * 4, 10), std::vector<uint8_t>(8 * 2, 100), 8, 2};
    slots[2] = {{}, {}, 16, 4};  // a slot without pixels
  }
  void TearDown() override { script_texture_map = nullptr; }
  Variable handle(int slot) {
    Variable v;
    v.init_int = slot;
    return v;
  }
};

TEST_F(HashMapTest, PokeAndPeekOneByte) {
  Variable h = handle(0);
  EXPECT_EQ(HashMap(&h, HASHMAP_COLOUR, 3, 1, 2, 200, 0, 0, HASHMAP_POKE), -1);
  for (size_t i = 0; i < slots[0].colour.size(); i++) EXPECT_EQ(slots[0].colour[i], i == 78 ? 200 : 0) << i;
  EXPECT_EQ(HashMap(&h, HASHMAP_COLOUR, 3, 1, 2, 0, 0, 0, HASHMAP_PEEK), 200);
  EXPECT_EQ(slots[0].colour_changed, 1);
  EXPECT_EQ(HashMap(&h, HASHMAP_BUMP, 5, 2, 0, 0, 0, 0, HASHMAP_PEEK), 200);
}

TEST_F(HashMapTest, RefusesEveryAccessOutsideThePixels) {
  Variable h = handle(0);
  Variable none = handle(2);
  Variable far = handle(500);
  struct Case {
    Variable* h;
    int map, a1, a2, a3, a4, a5, a6, op;
  } cases[] = {
      {&none, HASHMAP_COLOUR, 0, 0, 0, 0, 0, 0, HASHMAP_PEEK},  // slot without pixels
      {&far, HASHMAP_COLOUR, 0, 0, 0, 0, 0, 0, HASHMAP_PEEK},   // slot number past the table
      {&h, 2, 0, 0, 0, 0, 0, 0, HASHMAP_PEEK},                  // map number
      {&h, HASHMAP_COLOUR, 16, 0, 0, 0, 0, 0, HASHMAP_PEEK},    // x
      {&h, HASHMAP_COLOUR, 0, 4, 0, 0, 0, 0, HASHMAP_PEEK},     // y
      {&h, HASHMAP_COLOUR, -1, 0, 0, 0, 0, 0, HASHMAP_PEEK},
      {&h, HASHMAP_COLOUR, 0, 0, 4, 0, 0, 0, HASHMAP_PEEK},     // channel
      {&h, HASHMAP_COLOUR, 0, 0, 4, 9, 0, 0, HASHMAP_POKE},
      {&h, HASHMAP_BUMP, 0, 0, 17, 2, 5, 0, HASHMAP_SET},       // rectangle past the width
      {&h, HASHMAP_COLOUR, 0, 0, 2, 2, 5, 9, HASHMAP_SET},      // channel 5
      {&h, HASHMAP_BUMP, 0, 0, 2, 2, 2, 0, HASHMAP_BLT},        // source without pixels
      {&h, HASHMAP_BUMP, 0, 0, 9, 2, 1, 0, HASHMAP_BLT},        // rectangle past the source's width
      {&h, HASHMAP_BUMP, 0, 0, 2, 2, 600, 0, HASHMAP_BLT},      // source slot number
      {&h, HASHMAP_COLOUR, 0, 0, 0, 0, 0, 0, 7},                // operation
  };
  std::vector<uint8_t> colour = slots[0].colour, bump = slots[0].bump;
  for (const Case& c : cases) EXPECT_EQ(HashMap(c.h, c.map, c.a1, c.a2, c.a3, c.a4, c.a5, c.a6, c.op), -1);
  EXPECT_EQ(slots[0].colour, colour);
  EXPECT_EQ(slots[0].bump, bump);
}

TEST_F(HashMapTest, SetFillsTheRectangleOnly) {
  Variable h = handle(0);
  HashMap(&h, HASHMAP_COLOUR, 1, 1, 3, 3, 1, 77, HASHMAP_SET);
  int changed = 0;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 16; x++)
      for (int c = 0; c < 4; c++) {
        bool in = x >= 1 && x < 3 && y >= 1 && y < 3 && c == 1;
        changed += slots[0].colour[(y * 16 + x) * 4 + c] == 77;
        EXPECT_EQ(slots[0].colour[(y * 16 + x) * 4 + c], in ? 77 : 0);
      }
  EXPECT_EQ(changed, 4);
  slots[0].bump_changed = 0;
  std::vector<uint8_t> bump = slots[0].bump;
  HashMap(&h, HASHMAP_BUMP, 2, 0, 2, 4, 9, 0, HASHMAP_SET);  // x1 == x0
  EXPECT_EQ(slots[0].bump, bump);
  EXPECT_EQ(slots[0].bump_changed, 1);
}

TEST_F(HashMapTest, BltModes) {
  struct Case {
    int mode;
    uint8_t d, s, want;
  } cases[] = {{0, 200, 100, 100}, {1, 200, 100, 44}, {2, 200, 100, 255}, {3, 200, 100, 78},
               {4, 200, 100, 100}, {4, 100, 200, 0},  {5, 200, 100, 255}, {9, 200, 100, 200}};
  for (const Case& c : cases) {
    slots[0].bump.assign(16 * 4, c.d);
    slots[1].bump.assign(8 * 2, c.s);
    Variable h = handle(0);
    HashMap(&h, HASHMAP_BUMP, 0, 0, 2, 2, 1, c.mode, HASHMAP_BLT);
    EXPECT_EQ(slots[0].bump[0], c.want) << "mode " << c.mode;
    EXPECT_EQ(slots[0].bump[2], c.d) << "outside the rectangle, mode " << c.mode;
  }
  // A colour map's mode 5 subtracts every channel, wrapping.
  slots[0].colour.assign(16 * 4 * 4, 5);
  Variable h = handle(0);
  HashMap(&h, HASHMAP_COLOUR, 0, 0, 1, 1, 1, 5, HASHMAP_BLT);
  for (int c = 0; c < 4; c++) EXPECT_EQ(slots[0].colour[c], 251);
}

}  // namespace

#include "tests/script/prepare_fixture.h"

namespace {

// The pixel methods of a script reach the same access through the method
// statements and Peek in expressions.
TEST_F(HashMapTest, ScriptMethodsReachTheSlots) {
  prep_test::Prepared p(
      "int got;\nint bad;\nint OPEN()\n{\npixel px;\npx.Load(1);\npx.Poke(0, 3, 1, 2, 200);\n"
      "got = px.Peek(0, 3, 1, 2);\nbad = px.Peek(0, 8, 0, 0);\n}\n" +
      std::string(prep_test::MAINS));
  ASSERT_TRUE(p.loop) << p.all();
  EXPECT_TRUE(p.messages.empty()) << p.all();
  p.fn("OPEN")->intExecute(nullptr, nullptr);
  EXPECT_EQ(slots[1].colour[(1 * 8 + 3) * 4 + 2], 200);
  EXPECT_EQ(p.global("got")->value_int, 200);
  EXPECT_EQ(p.global("bad")->value_int, -1);
}

}  // namespace
