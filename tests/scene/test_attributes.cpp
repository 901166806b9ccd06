// Attribute texts of added objects: the fields each text gives, the light
// definitions, the impostor number that must name another object, and the
// small readers scripts use on the same texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mesh/object3d.h"
#include "scene/classQOR.h"

namespace {

char* dup(const char* t) {
  char* s = (char*)malloc(strlen(t) + 1);
  memcpy(s, t, strlen(t) + 1);
  return s;
}

// Ten added objects, 0 to 9, each a unit box of eight corners named o<n>,
// on a scene freed with the fixture.
struct Added {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  Added() {
    for (int n = 0; n < 10; n++) {
      CObject3D* o = new CObject3D();
      o->Init(8, 0);
      for (int v = 0; v < 8; v++) o->Vertices[v].Stok = {(float)(v & 1), (float)((v >> 1) & 1) * 2, (float)(v >> 2)};
      snprintf(o->Name, sizeof o->Name, "o%d", n);
      q->AddedObjects[n] = o;
    }
    q->nbAddedObjects = 10;
  }
  ~Added() {
    for (int n = 0; n < 10; n++) {
      free(q->AddedObjects[n]->AnimString);
      q->AddedObjects[n]->AnimString = nullptr;
      q->AddedObjects[n]->Free();
      delete q->AddedObjects[n];
      q->AddedObjects[n] = nullptr;
    }
  }
  CObject3D* run(int n, const char* text) {
    CObject3D* o = q->AddedObjects[n];
    free(o->AnimString);
    o->AnimString = text ? dup(text) : nullptr;
    FSM_Execute(q.get(), n, 0);
    return o;
  }
};

}  // namespace

TEST(AttributeText, SwitchesAndImpostors) {
  struct Case {
    const char* text;
    int instance, order, writez, flat, collide, shadow, bumpAlpha;
    float lod, noLod;
  } cases[] = {
      {"", -1, 0, 0, 0, 0, 0, 0, 1.0f, -1.0f},
      {"DRAWFLATAFTER", -1, 1, 0, 1, 0, 0, 0, 1.0f, -1.0f},
      {"DRAW FIRST", -1, -1, 0, 0, 0, 0, 0, 1.0f, -1.0f},
      {"DRAWFIRST DRAWLAST", -1, -1, 0, 0, 0, 0, 0, 1.0f, -1.0f},  // the later test wins
      {"NOWRITEZ\nNO COLLIDE\nONLY SHADOW\nBUMP IN ALPHA", -1, 0, 1, 0, 1, 1, 1, 1.0f, -1.0f},
      {"NOLODDRAW", -1, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f},
      {"LOD : 0.25", -1, 0, 0, 0, 0, 0, 0, 0.25f, -1.0f},
      {"LOD 3", -1, 0, 0, 0, 0, 0, 0, 3.0f, -1.0f},
      {"DRAWLAST : yes", -1, 1, 0, 0, 0, 0, 0, 1.0f, -1.0f},
      {"IMPOSTOR : 3", 3, 0, 0, 0, 0, 0, 0, 1.0f, -1.0f},
      {"IMPOSTOR 3", 3, 0, 0, 0, 0, 0, 0, 1.0f, -1.0f},
      {"IMPOSTORNAME \"o7\"", 7, 0, 0, 0, 0, 0, 0, 1.0f, -1.0f},
      {"IMPOSTORNAME : \"o7\"", -1, 0, 0, 0, 0, 0, 0, 1.0f, -1.0f},  // the key holds no quotes
      {"IMPOSTORNAME \"nobody\"", -1, 0, 0, 0, 0, 0, 0, 1.0f, -1.0f},
      // Numbers that name no other existing added object stay -1.
      {"IMPOSTOR 10", -1, 0, 0, 0, 0, 0, 0, 1.0f, -1.0f},
      {"IMPOSTOR : -7", -1, 0, 0, 0, 0, 0, 0, 1.0f, -1.0f},
      {"IMPOSTOR 99999", -1, 0, 0, 0, 0, 0, 0, 1.0f, -1.0f},
      {"IMPOSTOR 2", -1, 0, 0, 0, 0, 0, 0, 1.0f, -1.0f},  // itself
      {"IMPOSTOR 4", -1, 0, 0, 0, 0, 0, 0, 1.0f, -1.0f},  // an empty slot
  };
  Added a;
  CObject3D* hole = a.q->AddedObjects[4];
  a.q->AddedObjects[4] = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CObject3D* o = a.run(2, c.text);
    EXPECT_EQ(o->Impostor, c.instance);
    EXPECT_EQ(o->DrawOrder, c.order);
    EXPECT_EQ(o->NoWriteZ, c.writez);
    EXPECT_EQ(o->DrawFlat, c.flat);
    EXPECT_EQ(o->NoCollide, c.collide);
    EXPECT_EQ(o->OnlyShadow, c.shadow);
    EXPECT_EQ(o->BumpInAlpha, c.bumpAlpha);
    EXPECT_FLOAT_EQ(o->Lod, c.lod);
    EXPECT_FLOAT_EQ(o->NoLodDraw, c.noLod);
  }
  a.q->AddedObjects[4] = hole;
}

TEST(AttributeText, Lights) {
  Added a;
  const CObject3D* o = a.run(1, "INIT : SPOTMAP 1 1 1 RANGE 30 SCALE 2 RAD 4 NT 5\n");
  const QORAttachedLight& m = a.q->AttachedLights[1][0];
  EXPECT_FLOAT_EQ(m.colour.r, 1);
  EXPECT_FLOAT_EQ(m.colour.g, 1);
  EXPECT_FLOAT_EQ(m.colour.b, 1);
  EXPECT_FLOAT_EQ(m.range, 30);
  EXPECT_FLOAT_EQ(m.scale, 4);
  EXPECT_EQ(m.shadowTexture, 5);
  EXPECT_FLOAT_EQ(m.attenuation, 0.5f);
  EXPECT_EQ(m.direction, 666);
  EXPECT_FLOAT_EQ(m.penumbra, 0.042f);
  EXPECT_EQ(a.q->AttachedLights[1][1].attenuation, -1.0f);
  (void)o;

  a.run(1,
        "INIT : SPOTLIGHT 0.5 0.25 1 RANGE -5 ATT 2 BOTTOM LOWD DISTANT PENUMBRA3 NOTTHIS SELF NO SHADOW\n"
        "INIT : LIGHT COORD(1, 2, 3) 1 0 0 ATT 0.3 SELFLIGHT TOP\n"
        "INIT : LIGHT 1 1 1\n");
  const QORAttachedLight& s = a.q->AttachedLights[1][0];
  EXPECT_FLOAT_EQ(s.range, 5);  // numbers are read from their first digit
  EXPECT_FLOAT_EQ(s.attenuation, 2);
  EXPECT_EQ(s.direction, -1);
  EXPECT_FLOAT_EQ(s.position.y, 2.4f);  // the box's top at y = 2, plus 0.4
  EXPECT_EQ(s.anchor, 3);
  EXPECT_EQ(s.detail, 2 + 8);
  EXPECT_FLOAT_EQ(s.penumbra, 0.55f);
  EXPECT_EQ(s.penumbraLevel, 3);
  EXPECT_EQ(s.scope, 0);
  EXPECT_EQ(s.castsShadows, 0);
  EXPECT_EQ(a.q->AttachedNotThis[1], 1);
  const QORAttachedLight& p = a.q->AttachedLights[1][1];
  EXPECT_FLOAT_EQ(p.position.x, 1);
  EXPECT_FLOAT_EQ(p.position.y, -0.4f + 2);  // below the lowest corner (y 0), then moved
  EXPECT_FLOAT_EQ(p.position.z, 3);
  EXPECT_FLOAT_EQ(p.colour.r, 1);
  EXPECT_FLOAT_EQ(p.colour.g, 0);
  EXPECT_FLOAT_EQ(p.attenuation, 0.3f);  // the second point light reads "ATT"
  EXPECT_EQ(p.direction, 0);
  EXPECT_EQ(p.scope, 0);
  EXPECT_EQ(p.detail, 1);
  // The third definition found both records in use. A rerun rebuilds all.
  a.run(1, "NOWRITEZ");
  EXPECT_EQ(a.q->AttachedLights[1][0].attenuation, -1.0f);
  EXPECT_EQ(a.q->AttachedNotThis[1], 0);
}

TEST(AttributeText, LightsOfAnImpostorSitOnItsSource) {
  Added a;
  CObject3D* tall = a.q->AddedObjects[5];
  for (int v = 0; v < 8; v++) tall->Vertices[v].Stok.y *= 10;  // its top at y = 20
  a.run(6, "IMPOSTOR 5\nINIT : LIGHT BOTTOM 1 1 1\n");
  EXPECT_FLOAT_EQ(a.q->AttachedLights[6][0].position.y, 20.4f);
  a.run(6, "IMPOSTOR 5\nNOIMPOSTORBASED\nINIT : LIGHT BOTTOM 1 1 1\n");
  EXPECT_FLOAT_EQ(a.q->AttachedLights[6][0].position.y, 2.4f);
}

TEST(AttributeText, TextsAreNormalised) {
  Added a;
  EXPECT_EQ(a.run(3, "\n\n\n")->AnimString, nullptr);
  EXPECT_EQ(a.run(3, nullptr)->AnimString, nullptr);
  EXPECT_STREQ(a.run(3, "A\n\nB\n\n")->AnimString, "A\nB\n");
  EXPECT_STREQ(a.run(3, "A\nB")->AnimString, "A\nB");  // nothing dropped: the text stays
  // A line far longer than the old 256-byte line buffer is read whole.
  std::string longLine(5000, ' ');
  longLine += "DRAWLAST";
  EXPECT_EQ(a.run(3, longLine.c_str())->DrawOrder, 1);
  EXPECT_EQ(FSM_Cmp(a.q.get(), 3, "DRAWLAST"), 1);
  EXPECT_EQ(FSM_Cmp(a.q.get(), 3, "DRAWFIRST"), 0);
  EXPECT_EQ(FSM_Cmp(a.q.get(), 8, "X"), 0);
  EXPECT_EQ(FSM_Cmp(a.q.get(), 9999, "X"), 0);
}

TEST(AttributeText, Readers) {
  EXPECT_EQ(str_icmp_match("SPEED 20", "SPEED"), 5);
  EXPECT_EQ(str_icmp_match("SP", "SPEED"), -1);
  EXPECT_EQ(str_icmp_match("speed", "SPEED"), -1);
  int i = 77;
  float f = 7;
  EXPECT_EQ(str_get_int("value -12", &i), 1);
  EXPECT_EQ(i, 12);  // the sign is skipped with the letters
  EXPECT_EQ(str_get_float("at .5", &f), 1);
  EXPECT_FLOAT_EQ(f, 5);
  i = 77;
  EXPECT_EQ(str_get_int("none", &i), 0);
  EXPECT_EQ(i, 77);
}

TEST(AttributeText, LoadersOnSeveralThreads) {
  std::vector<std::unique_ptr<Added>> scenes;
  for (int t = 0; t < 4; t++) scenes.push_back(std::make_unique<Added>());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 200; k++) scenes[t]->run(k % 10, t % 2 ? "DRAWLAST\nINIT : LIGHT 1 1 1" : "DRAWFIRST");
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; t++) {
    EXPECT_EQ(scenes[t]->q->AddedObjects[0]->DrawOrder, t % 2 ? 1 : -1);
    EXPECT_EQ(scenes[t]->q->AttachedLights[0][0].attenuation, t % 2 ? 0.5f : -1.0f);
  }
}
