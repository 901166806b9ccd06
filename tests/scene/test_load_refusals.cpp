// Counts and indexes a package gives against the tables they fill: each
// value no table can hold stops the load with its message and section, and
// the scene is left empty. The values are written into packages of the
// writer, found by marker values the test scene carries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene_fixture.h"

using scenetest::TempPath;
using scenetest::TestScene;

namespace {

using Bytes = std::vector<char>;

Bytes saved(TestScene& t, int flags) {
  return scenetest::SavedBytes(t.s(), true, 0, false, flags, "refusals.qor");
}

template <class T>
void put(Bytes& b, size_t at, T v) {
  ASSERT_LE(at + sizeof v, b.size());
  memcpy(b.data() + at, &v, sizeof v);
}

// Offset of the only place of `pattern` in the package; the test fails
// when it is missing or not unique.
size_t find(const Bytes& b, const std::vector<uint8_t>& pattern) {
  const std::string hay(b.begin(), b.end()), needle(pattern.begin(), pattern.end());
  const size_t at = hay.find(needle);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(hay.find(needle, at + 1), std::string::npos);
  return at == std::string::npos ? 0 : at;
}

template <class T>
void append(std::vector<uint8_t>& p, T v) {
  const uint8_t* b = (const uint8_t*)&v;
  p.insert(p.end(), b, b + sizeof v);
}

// The link count: the scene's one link carries owner 0x3A5B and first
// linked number 0x7C1D, which follow the count.
size_t link_count_at(const Bytes& b) {
  std::vector<uint8_t> p;
  append<uint32_t>(p, 1);
  append<uint16_t>(p, 0x3A5B);
  append<uint16_t>(p, 0x7C1D);
  return find(b, p);
}

// The light count: the first light's position follows it.
size_t light_count_at(const Bytes& b) {
  std::vector<uint8_t> p;
  for (float f : {1234.5f, 2345.5f, 3456.5f}) append(p, f);
  return find(b, p) - 4;
}

// The morph-key block of world object 2 in a package of raw containers:
// vertex count 4, key count 2, then key 0's first two positions.
size_t morph_block_at(const Bytes& b) {
  std::vector<uint8_t> p;
  append<uint32_t>(p, 4);
  append<uint32_t>(p, 2);
  for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f}) append(p, f);
  return find(b, p);
}

// The block of the door's level-of-detail mesh in a package of raw
// containers: 3 vertices, 1 face, second textures, the first position.
size_t second_mesh_block_at(const Bytes& b) {
  std::vector<uint8_t> p;
  append<uint32_t>(p, 3);
  append<uint32_t>(p, 1);
  append<uint8_t>(p, 1);
  append(p, -2.0f);
  return find(b, p);
}

// The first point-light slot of the door, after its attribute text.
size_t light_slot_at(const Bytes& b) {
  const char text[] = "SPEED 2\nMODE walk";
  return find(b, std::vector<uint8_t>(text, text + sizeof text));  // with its zero
}

// The key-frame block in a package of raw containers: the key count
// follows the record's two marked values.
size_t key_count_at(const Bytes& b) {
  std::vector<uint8_t> p;
  append<uint32_t>(p, 0x51525354);
  append<uint32_t>(p, 0x61626364);
  return find(b, p) + 8;
}

void mark(TestScene& t) {
  QOR& q = t.s();
  q.Animation->value1 = 0x51525354;
  q.Animation->value2 = 0x61626364;
  q.Links[0].owner = 0x3A5B;
  q.Links[0].linked[0] = 0x7C1D;
  q.Lights[0].Position = {1234.5f, 2345.5f, 3456.5f};
}

struct Case {
  const char* what;
  int flags;                              // save flags
  std::function<void(TestScene&)> edit;   // the scene before it is saved
  std::function<void(Bytes&)> patch;      // the package after
  std::function<void(QOR&)> before;       // the loading scene
  const char* message;
  const char* section;
};

}  // namespace

TEST(LoadRefusals, CountsAndIndexesBeyondTheirTables) {
  const size_t thumb = sizeof(QORHeader) + QOR_DESCRIPTION_SIZE;
  const std::vector<Case> cases = {
      {"8,192 key frames", 0x1000, nullptr, [](Bytes& b) { put<int32_t>(b, key_count_at(b), 8192); }, nullptr,
       "the key count is outside 0 to 8,191", "key frames"},
      // The world track count follows the key count, the last value and
      // the 8,192 flag bytes.
      {"world tracks past the table", 0x1000, nullptr,
       [](Bytes& b) { put<int32_t>(b, key_count_at(b) + 8 + QOR_MAX_OBJECTS, QOR_MAX_OBJECTS + 1); }, nullptr,
       "the world track count is outside the table", "key frames"},
      {"thumbnail past the end", 0, nullptr, [&](Bytes& b) { put<int32_t>(b, thumb, 0x7FFFFFF0); }, nullptr,
       "the thumbnail is longer than the package", "thumbnail"},
      {"257 links", 0, nullptr, [](Bytes& b) { put<uint32_t>(b, link_count_at(b), 257); }, nullptr,
       "the link count exceeds the table", "links"},
      {"a link of 33 children", 0, nullptr, [](Bytes& b) { put<int16_t>(b, link_count_at(b) + 8, 33); }, nullptr,
       "a link has more children than its record", "links"},
      {"world objects past 8,192 after a merge", 0, nullptr, nullptr,
       [](QOR& q) {
         q.MergeLoad = 1;
         q.nbWorldObjects = QOR_MAX_OBJECTS - 2;
       },
       "the object count exceeds the table", "world objects"},
      {"added objects past 8,192 after a merge", 0, nullptr, nullptr,
       [](QOR& q) {
         q.MergeLoad = 1;
         q.nbAddedObjects = QOR_MAX_OBJECTS - 1;
       },
       "the object count exceeds the table", "added objects"},
      {"lights past 1,024 after a merge", 0, nullptr, nullptr,
       [](QOR& q) {
         q.MergeLoad = 1;
         q.nbLights = QOR_MAX_LIGHTS - 1;
       },
       "the light count is outside 0 to 1,024", "lights"},
      {"a negative light count", 0, nullptr, [](Bytes& b) { put<int32_t>(b, light_count_at(b), -3); }, nullptr,
       "the light count is outside 0 to 1,024", "lights"},
      {"1,025 morph keys", 0x1000, nullptr, [](Bytes& b) { put<uint32_t>(b, morph_block_at(b) + 4, 1025); }, nullptr,
       "too many morph keys", "morph keys"},
      // The list index sits before the block's two sizes.
      {"a morph list naming no object", 0x1000, nullptr,
       [](Bytes& b) { put<int32_t>(b, morph_block_at(b) - 12, 3); }, nullptr, "a list names no world object",
       "morph keys"},
      {"a level-of-detail list naming no object", 0x1000, nullptr,
       [](Bytes& b) { put<int32_t>(b, second_mesh_block_at(b) - 12, 5); }, nullptr, "a list names no added object",
       "level-of-detail meshes"},
      {"a list cut after its index", 0x1000, nullptr, [](Bytes& b) { b.resize(morph_block_at(b) - 8); }, nullptr,
       "a compressed block is damaged or ends early", "morph keys"},
      {"a raw attribute text of 5,000 bytes", 0x20,
       [](TestScene& t) {
         CObject3D* door = t.s().AddedObjects[0];
         free(door->AnimString);
         door->AnimString = (char*)malloc(5001);
         memset(door->AnimString, 'A', 5000);
         door->AnimString[5000] = 0;
       },
       nullptr, nullptr, "an attribute text is longer than 4,095 bytes or has no end", "added objects"},
      {"a raw point light in slot 4", 0x20, nullptr,
       [](Bytes& b) { put<uint32_t>(b, light_slot_at(b) + 18, 4); }, nullptr,
       "a point light names a slot other than 0 to 3", "added objects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestScene t;
    mark(t);
    if (c.edit) c.edit(t);
    Bytes bytes = saved(t, c.flags);
    if (c.patch) c.patch(bytes);
    auto q = std::make_unique<QOR>();
    q->BuildWorldBuffersOnLoad = 0;
    q->RenderApi = nullptr;
    if (c.before) c.before(*q);
    EXPECT_FALSE(q->Load("memory", bytes.data(), (int)bytes.size(), 0));
    EXPECT_NE(strstr(q->LoadError, c.message), nullptr) << q->LoadError;
    EXPECT_NE(strstr(q->LoadError, (std::string("(section ") + c.section + ",").c_str()), nullptr)
        << q->LoadError;
    EXPECT_EQ(q->nbWorldObjects, 0);
    EXPECT_EQ(q->nbAddedObjects, 0);
    EXPECT_EQ(q->nbLights, 0);
    q->MergeLoad = 0;
    q->Clean();
  }
}
