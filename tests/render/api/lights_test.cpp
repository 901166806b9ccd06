#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "api_fixture.h"

namespace {

struct RefLight {
  double pos[3], col[3], att, range;
};

// The lighting model in double precision: ambient plus, per light, the
// cosine of incidence over distance times attenuation, inside the range.
void reference(const double amb[3], const std::vector<RefLight>& lights, const double p[3], const double n[3],
               double out[3]) {
  for (int c = 0; c < 3; c++) out[c] = amb[c];
  const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (const RefLight& l : lights) {
    const double d[3] = {l.pos[0] - p[0], l.pos[1] - p[1], l.pos[2] - p[2]};
    const double dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (dist == 0 || dist > l.range) continue;
    const double k = (d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / (dist * nl);
    if (k < 0) continue;
    for (int c = 0; c < 3; c++) out[c] += k / (dist * l.att) * l.col[c];
  }
}

class Lights : public ApiTest {
 protected:
  void TearDown() override {
    for (int i = 0; i < 8; i++) Render.DisableLight(i);
    Render.LightCount = 0;
    Render.SetAmbient(0, 0, 0);
  }
};

}  // namespace

TEST_F(Lights, PerVertexLightingMatchesTheReference) {
  const std::vector<RefLight> lights = {
      {{0, 10, 0}, {1, 1, 1}, 0.1, 100},
      {{5, -3, 2}, {0.5, 0.2, 0.9}, 0.05, 20},
      {{-4, 4, -4}, {0.3, 0.6, 0.1}, 1.0, 8},
  };
  const double amb[3] = {0.1, 0.2, 0.05};
  Render.SetAmbient(0.1f, 0.2f, 0.05f);
  for (size_t i = 0; i < lights.size(); i++) {
    const RefLight& l = lights[i];
    Render.SetLightPoint(int(i), CVector{float(l.pos[0]), float(l.pos[1]), float(l.pos[2])}, float(l.col[0]),
                         float(l.col[1]), float(l.col[2]), float(l.att), float(l.range));
    Render.EnableLight(int(i));
  }
  Render.LightCount = 3;
  const double points[][6] = {
      {0, 0, 0, 0, 1, 0},     {0, 0, 0, 0, -1, 0},   {1, 2, 3, 0.3, 0.9, -0.2}, {-2, 1, -1, -1, 2, -1},
      {0, -91, 0, 0, 1, 0},   {4, -2, 1, 1, -1, 0.5}, {0, 10, 0, 0, 1, 0},
  };
  for (const double* q : points) {
    double want[3];
    reference(amb, lights, q, q + 3, want);
    float r, g, b;
    Render.Light(CVector{float(q[0]), float(q[1]), float(q[2])}, CVector{float(q[3]), float(q[4]), float(q[5])}, &r,
                 &g, &b);
    const float got[3] = {r, g, b};
    for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], want[c], 1e-4 * (1 + want[c])) << q[0] << "," << q[1];
  }
  // Light 1 alone: no ambient, no enabled test.
  Render.DisableLight(1);
  float r, g, b;
  Render.Light(1, CVector{5, -3, 0}, CVector{0, 0, 1}, &r, &g, &b);
  EXPECT_NEAR(r, 1.0f / (2 * 0.05f) * 0.5f, 1e-4);
  Render.Light(CVector{5, -3, 0}, CVector{0, 0, 1}, &r, &g, &b);
  double want[3];
  reference(amb, {lights[0], lights[2]}, std::array<double, 3>{5, -3, 0}.data(),
            std::array<double, 3>{0, 0, 1}.data(), want);
  EXPECT_NEAR(r, want[0], 1e-4);
}

TEST_F(Lights, SwitchesAndRecords) {
  Render.SetLightPoint(3, CVector{0, 10, 0}, 0.2f, 0.4f, 0.6f, 0.7f, 0.8f, 0.9f, 0.1f, 100);
  EXPECT_EQ(Render.Lights[3].Enabled, 0);  // defining does not switch it on
  EXPECT_EQ(Render.LightDefined[3], 1);
  EXPECT_FLOAT_EQ(Render.Lights[3].Specular.g, 0.8f);
  EXPECT_FLOAT_EQ(Render.Lights[3].Diffuse.a, 1.0f);
  Render.EnableLightSpecular(3);
  EXPECT_EQ(Render.Lights[3].Enabled, 1);
  EXPECT_EQ(Render.Lights[3].Diffuse.r, 0.0f);
  Render.DisableLight(3);
  EXPECT_FLOAT_EQ(Render.Lights[3].Diffuse.b, 0.6f);
  EXPECT_EQ(Render.Lights[3].CastsShadow, 1);
  Render.DisableShadowLight(3);
  EXPECT_EQ(Render.Lights[3].CastsShadow, 0);
  Render.EnableShadowLight(3);

  Render.SetLightDirectionnal(4, CVector{0, 0, 5}, 1, 1, 1);
  EXPECT_FLOAT_EQ(Render.Lights[4].Position.z, 1.0f);
  EXPECT_EQ(Render.Lights[4].Directional, 1);
  EXPECT_EQ(Render.Lights[4].Attenuation, 0.0f);

  // Numbers outside 0..1023 are ignored, neighbours untouched.
  const LightRecord last = Render.Lights[1023];
  for (int bad : {-1, 1024, 1 << 30}) {
    Render.SetLightPoint(bad, CVector{1, 1, 1}, 1, 1, 1, 1, 1);
    Render.SetLightDirectionnal(bad, CVector{1, 1, 1}, 1, 1, 1);
    Render.EnableLight(bad);
    Render.DisableLight(bad);
    Render.EnableLightSpecular(bad);
    Render.DisableShadowLight(bad);
    float r = 5, g = 5, b = 5;
    Render.Light(bad, CVector{0, 0, 0}, CVector{0, 1, 0}, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0.0f);
  }
  EXPECT_EQ(memcmp(&last, &Render.Lights[1023], sizeof last), 0);
  EXPECT_EQ(Render.LightDefined[1023], 0);
}

TEST(Materials, NullMaterialIgnoresSetters) {
  CMaterial::setDiffuse(nullptr, 1, 0, 0, 1);
  CMaterial::setPower(nullptr, 3);
  CMaterial m;
  EXPECT_EQ(m.Power, 20);
  CMaterial::setSpecular(&m, 0.5f, 0.5f, 0.5f, 1);
  CMaterial::setPower(&m, 7);
  EXPECT_EQ(m.Specular.r, 0.5f);
  EXPECT_EQ(m.Power, 7);
}

// A render API made on storage that is not zero writes its lights itself;
// the static one leaves its zero bytes, which read as the same default
// light: off, black, casting shadows.
TEST(LightDefaults, AnApiOnDirtyStorageHasTheStaticApisDefaultLights) {
  alignas(C3DAPIBASE) static unsigned char block[sizeof(C3DAPIBASE)];
  std::memset(block, 0xA5, sizeof block);
  const C3DAPIBASE* placed = ::new (block) C3DAPIBASE;
  for (const C3DAPIBASE* api : {placed, static_cast<const C3DAPIBASE*>(&Render)}) {
    const LightRecord& l = api->Lights[API_LIGHTS - 1];
    EXPECT_EQ(l.CastsShadow, 1);
    EXPECT_EQ(l.Enabled, 0);
    EXPECT_EQ(l.Directional, 0);
    EXPECT_EQ(l.Diffuse.r, 0.0f);
    EXPECT_EQ(api->SpareLight.CastsShadow, 1);
  }
  placed->~C3DAPIBASE();
}
