// Lights, materials and the CPU per-vertex lighting. Light numbers come from
// scripts and scene data: a number outside 0..1023 is ignored.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "foundation/checked.h"
#include "render/api/api.h"

void CMaterial::setAmbient(CMaterial* m, float r, float g, float b, float a) {
  if (m) m->Ambient.Init(r, g, b, a);
}

void CMaterial::setDiffuse(CMaterial* m, float r, float g, float b, float a) {
  if (m) m->Diffuse.Init(r, g, b, a);
}

void CMaterial::setSpecular(CMaterial* m, float r, float g, float b, float a) {
  if (m) m->Specular.Init(r, g, b, a);
}

void CMaterial::setPower(CMaterial* m, int p) {
  if (m) m->Power = p;
}

void C3DAPIBASE::SetAmbient(float r, float g, float b) {
  Ambient[0] = r;
  Ambient[1] = g;
  Ambient[2] = b;
}

void C3DAPIBASE::SetLightPoint(int i, const CVector& pos, float r, float g, float b, float attenuation,
                               float range) {
  SetLightPoint(i, pos, r, g, b, 1, 1, 1, attenuation, range);
}

void C3DAPIBASE::SetLightPoint(int i, const CVector& pos, float r, float g, float b, float sr, float sg,
                               float sb, float attenuation, float range) {
  LightRecord* l = qor::slot(Lights, i);
  if (!l) return;
  LightDefined[i] = 1;
  l->Position = pos;
  l->Color[0] = r;
  l->Color[1] = g;
  l->Color[2] = b;
  l->Diffuse.Init(r, g, b, 1);
  l->SavedDiffuse = l->Diffuse;
  l->Specular.Init(sr, sg, sb, 1);
  l->Attenuation = attenuation;
  l->Range = range;
  l->Directional = 0;
}

void C3DAPIBASE::SetSpareLight(const CVector& pos, float r, float g, float b, float attenuation, float range) {
  LightRecord& l = SpareLight;
  l.Position = pos;
  l.Color[0] = r;
  l.Color[1] = g;
  l.Color[2] = b;
  l.Diffuse.Init(r, g, b, 1);
  l.SavedDiffuse = l.Diffuse;
  l.Attenuation = attenuation;
  l.Range = range;
  l.Directional = 0;
}

void C3DAPIBASE::SetLightDirectionnal(int i, const CVector& dir, float r, float g, float b) {
  LightRecord* l = qor::slot(Lights, i);
  if (!l) return;
  LightDefined[i] = 1;
  l->Position = dir;
  l->Position.Normalise();
  l->Color[0] = r;
  l->Color[1] = g;
  l->Color[2] = b;
  l->Diffuse.Init(r, g, b, 1);
  l->SavedDiffuse = l->Diffuse;
  l->Specular.Init(1, 1, 1, 1);
  l->Attenuation = 0;
  l->Directional = 1;
}

void C3DAPIBASE::EnableLight(int i) {
  if (LightRecord* l = qor::slot(Lights, i)) l->Enabled = 1;
}

void C3DAPIBASE::DisableLight(int i) {
  if (LightRecord* l = qor::slot(Lights, i)) {
    l->Diffuse = l->SavedDiffuse;
    l->Enabled = 0;
  }
}

void C3DAPIBASE::EnableLightSpecular(int i) {
  if (LightRecord* l = qor::slot(Lights, i)) {
    l->Diffuse.Init(0, 0, 0, 0);
    l->Enabled = 1;
  }
}

void C3DAPIBASE::EnableShadowLight(int i) {
  if (LightRecord* l = qor::slot(Lights, i)) l->CastsShadow = 1;
}

void C3DAPIBASE::DisableShadowLight(int i) {
  if (LightRecord* l = qor::slot(Lights, i)) l->CastsShadow = 0;
}

namespace {

// 1/sqrt(x) from the bit-trick estimate and one Newton-Raphson step.
float rsqrt(float x) {
  float y;
  int32_t i;
  memcpy(&i, &x, 4);
  i = 0x5f3759df - (i >> 1);
  memcpy(&y, &i, 4);
  return y * (1.5f - 0.5f * x * y * y);
}

// Factor of one light at p with normal n of length nlen.
float light_factor(const LightRecord& l, const CVector& p, const CVector& n, float nlen) {
  const CVector d = l.Position - p;
  const float dd = d.dot(d);
  const float inv = dd < FLT_MIN ? 0.0f : rsqrt(dd);
  const float dist = dd < FLT_MIN ? 0.0f : dd * inv;
  if (dist == 0.0f || dist > l.Range) return 0.0f;
  const float k = d.dot(n) * inv / nlen;
  if (!(k >= 0.0f)) return 0.0f;
  return k / (dist * l.Attenuation);
}

}  // namespace

void C3DAPIBASE::Light(const CVector& p, const CVector& n, float* r, float* g, float* b) const {
  float sum[3] = {Ambient[0], Ambient[1], Ambient[2]};
  const float nlen = n.Norme();
  const int count = LightCount < API_LIGHTS ? LightCount : API_LIGHTS;
  for (int i = 0; i < count; i++) {
    const LightRecord& l = Lights[i];
    if (!l.Enabled) continue;
    const float f = light_factor(l, p, n, nlen);
    for (int c = 0; c < 3; c++) sum[c] += f * l.Color[c];
  }
  *r = sum[0];
  *g = sum[1];
  *b = sum[2];
}

void C3DAPIBASE::Light(int i, const CVector& p, const CVector& n, float* r, float* g, float* b) const {
  *r = *g = *b = 0.0f;
  const LightRecord* l = qor::slot(Lights, i);
  if (!l) return;
  const float f = light_factor(*l, p, n, n.Norme());
  *r = f * l->Color[0];
  *g = f * l->Color[1];
  *b = f * l->Color[2];
}
