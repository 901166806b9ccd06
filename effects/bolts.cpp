// Thunderbolt banks, the shared bolt mesh and the drawing of a bank.
#include "effects/bolts.h"

#include <cmath>
#include <cstdlib>

#include "foundation/random.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/builtin_effects.h"
#include "render/api/vertexbuffer.h"

ThunderBoltBank BanksOfThunderBolts[THUNDER_BANKS];
int32_t ThunderBoltsBank = 0;
int32_t Random_values[THUNDER_RANDOM_VALUES];
int32_t Position_random = 0;
CVector TB[THUNDER_PATH_POINTS];
CObject3D* ThunderBolt = nullptr;
CVertexBuffer* vbThunderBolt = nullptr;
uint32_t ThunderBoltsSeed = 0;

namespace {

// Components of the shared buffer: positions, colours and one texture set.
constexpr uint32_t BOLT_BUFFER_MASK = 0x4000087;

bool bolt_ok(int n) { return n >= 0 && n < THUNDER_BOLTS; }

// The first state of the generator of entry n of bank `bank`.
uint32_t bolt_seed(int bank, int n) {
  uint32_t h = ThunderBoltsSeed * 2654435761u ^ uint32_t(bank * THUNDER_BOLTS + n + 1) * 2246822519u;
  h ^= h >> 15;
  h *= 3266489917u;
  h ^= h >> 13;
  return h;
}

// The bank's number, 0 for a bank outside the table (a test's own).
int bank_number(const ThunderBoltBank* b) {
  for (int k = 0; k < THUNDER_BANKS; k++)
    if (b == &BanksOfThunderBolts[k]) return k;
  return 0;
}

void fill(ThunderBoltEntry& e, const CVector& a, const CVector& b, int nt, uint32_t seed) {
  e.a = a;
  e.b = b;
  e.alpha = 1.0f;
  e.randomPosition = Position_random;
  e.sectionRandom = seed;
  e.texture = nt;
  e.container = Render.Textures;
}

int table_at(int k) { return Random_values[((k % THUNDER_RANDOM_VALUES) + THUNDER_RANDOM_VALUES) % THUNDER_RANDOM_VALUES]; }

}  // namespace

int ThunderBoltBank::AddThunder(const CVector& a, const CVector& b, int nt) {
  if (count < 0 || count >= THUNDER_BOLTS) return -1;
  fill(entries[count], a, b, nt, bolt_seed(bank_number(this), count));
  return count++;
}

int ThunderBoltBank::SetThunder(int n, const CVector& a, const CVector& b, int nt) {
  if (!bolt_ok(n)) return -1;
  fill(entries[n], a, b, nt, bolt_seed(bank_number(this), n));
  return 0;
}

const ThunderBoltEntry* ThunderBoltBank::Entry(int n) const { return bolt_ok(n) ? &entries[n] : nullptr; }

int ThunderBoltBank::AlphaThunder(int n, float alpha) {
  if (!bolt_ok(n)) return -1;
  entries[n].alpha = alpha;
  return 0;
}

int ThunderBoltBank::DelThunder(int n) {
  if (count <= 0 || n < 0 || n >= count) return -1;
  entries[n] = entries[count - 1];
  count--;
  return 0;
}

void ThunderBoltBank::ResetThunder() {
  for (ThunderBoltEntry& e : entries) e.container = nullptr;
  count = 0;
}

ThunderBoltBank& CurrentThunderBank() { return BanksOfThunderBolts[ThunderBoltsBank]; }

bool SwitchThunderBank(int bank) {
  if (bank < 0 || bank >= THUNDER_BANKS) return false;
  ThunderBoltsBank = bank;
  return true;
}

void ResetAllThunderBanks() {
  for (ThunderBoltBank& b : BanksOfThunderBolts) b.ResetThunder();
  ThunderBoltsBank = 0;
}

int rand2() {
  const int v = table_at(Position_random);
  Position_random = (Position_random + 1) % THUNDER_RANDOM_VALUES;
  return v;
}

void GenereThunderBolt() {
  // The table is the shared random source's first values from position 0.
  for (int k = 0; k < THUNDER_RANDOM_VALUES; k++) Random_values[k] = FILE_RAND[k];
  Position_random = 0;
  if (ThunderBolt) return;
  ThunderBolt = new CObject3D;
  ThunderBolt->Init(THUNDER_VERTICES, THUNDER_FACES);
  for (int k = 0; k < THUNDER_SECTIONS; k++) {
    const float v = float(k) / float(THUNDER_SECTIONS);
    ThunderBolt->Vertices[2 * k].Map = {0.0f, v};
    ThunderBolt->Vertices[2 * k + 1].Map = {1.0f, v};
  }
  for (int i = 0; i < THUNDER_SECTIONS - 1; i++) {
    ThunderBolt->Carre(4 * i, 2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2);
    ThunderBolt->Carre(4 * i + 2, 2 * i + 1, 2 * i, 2 * i + 2, 2 * i + 3);
  }
  ThunderBolt->SetFaces();
  vbThunderBolt = new CVertexBuffer;
  vbThunderBolt->Type = BOLT_BUFFER_MASK;
  vbThunderBolt->Init(THUNDER_VERTICES, 3 * THUNDER_FACES);
  for (int f = 0; f < THUNDER_FACES; f++) {
    const CFace& face = ThunderBolt->Faces[f];
    vbThunderBolt->SetIndices(f, face.n0, face.n1, face.n2);
  }
  vbThunderBolt->UnlockIndices();
}

void FreeThunderBolt() {
  if (vbThunderBolt) {
    vbThunderBolt->Release();
    delete vbThunderBolt;
    vbThunderBolt = nullptr;
  }
  if (ThunderBolt) {
    ThunderBolt->Free();
    delete ThunderBolt;
    ThunderBolt = nullptr;
  }
}

void RecursTB(int i, int j, const CVector& p, const CVector& q) {
  if (i == j) return;
  const CVector d = q - p;
  const float L = d.Norme();
  const int r0 = table_at(Position_random), r1 = table_at(Position_random + 1);
  Position_random = (Position_random + 2) % THUNDER_RANDOM_VALUES;
  CVector n = L > 0.0f ? d * (1.0f / L) : CVector{0, 0, 0};
  CVector e0, e1;
  e0.Base(n, 0);
  e1.Base(n, 1);
  TB[i] = p;
  TB[j] = q;
  if (j - i < 2) return;
  const float s = L * L < 1.17549435e-38f ? 0.0f : 0.0025f * L;
  const CVector m = (p + q) * 0.5f + e0 * (float((r0 % 100) - 50) * s) + e1 * (float((r1 % 100) - 50) * s);
  const int k = (i + j) / 2;
  RecursTB(i, k, p, m);
  RecursTB(k, j, m, q);
}

int ThunderSectionRandom(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  return int((*state >> 16) & 0x7FFF);
}

bool ThunderBoltAnim(const CVector& a, const CVector& b, float, const CVector& camera, const CVector& target,
                     uint32_t* sections) {
  const float len = (b - a).Norme();
  CVector V = camera - target;
  // Coincident ends or a camera on its target give no strip: nothing is
  // drawn rather than a strip of NaNs.
  if (!(len > 0.0f) || !(V.Norme() > 0.0f) || !ThunderBolt) return false;
  RecursTB(0, THUNDER_PATH_POINTS - 1, a, b);
  V.Normalise();
  const int k1 = ThunderSectionRandom(sections) % THUNDER_SECTIONS;
  const int k2 = ThunderSectionRandom(sections) % THUNDER_SECTIONS;
  CVector end_side;
  end_side.Base(V, 1);
  for (int i = 0; i < THUNDER_SECTIONS; i++) {
    float w = i == k1 ? len / 35.0f : len / 70.0f;
    if (i == k2) w *= 2.0f;
    CVector side = end_side;
    if (i > 0 && i < THUNDER_SECTIONS - 1) {
      CVector in = TB[i] - TB[i - 1], out = TB[i + 1] - TB[i];
      in.Normalise();
      out.Normalise();
      CVector t = in + out;
      t.Normalise();
      side = cross(V, t);
    }
    ThunderBolt->Vertices[2 * i].Stok = TB[i] - side * w;
    ThunderBolt->Vertices[2 * i + 1].Stok = TB[i] + side * w;
  }
  return true;
}

void ThunderBoltBank::AffThunderBolts(C3DAPI& api, const CVector& camera, const CVector& target) {
  if (count <= 0 || !vbThunderBolt || !ThunderBolt) return;
  api.SetParams(PARAM_DEPTH, 1);
  api.SetParams(PARAM_DEPTH, 17);
  api.SetParams(PARAM_BLEND, 18);
  api.LoadWorldMatrixId();
  // A bolt made over another scene's textures draws from them, then the
  // container of the frame comes back.
  CTextureAPIContainer* const frame_textures = api.Textures;
  for (int n = 0; n < count && n < THUNDER_BOLTS; n++) {
    ThunderBoltEntry& e = entries[n];
    Position_random = e.randomPosition;
    const bool shaped = ThunderBoltAnim(e.a, e.b, e.alpha, camera, target, &e.sectionRandom);
    e.randomPosition = Position_random;
    if (!shaped) continue;
    if (e.container) api.SetTextureContainer(e.container);
    vbThunderBolt->LockVertices();
    for (int v = 0; v < THUNDER_VERTICES; v++) {
      const CVertex& vx = ThunderBolt->Vertices[v];
      vbThunderBolt->SetVertex(v, vx.Stok);
      vbThunderBolt->SetTexCoo(v, vx.Map.x, vx.Map.y);
      vbThunderBolt->SetColor(v, 1.0f, 1.0f, 1.0f, e.alpha);
    }
    vbThunderBolt->UnlockVertices();
    effect_hll_diffuse.setTexture("Tex", e.texture);
    effect_hll_diffuse.setMatrixViewProj("VIEWPROJ");
    effect_hll_diffuse.setMatrixWorld("WORLD");
    api.SetEffect(&effect_hll_diffuse);
    api.SetVertexBuffer(vbThunderBolt);
    api.DrawVertexBuffer();
    api.SetEffect(nullptr);
    if (e.container) api.SetTextureContainer(frame_textures);
  }
  api.SetParams(PARAM_BLEND, 0);
  api.SetParams(PARAM_DEPTH, 1);
  Init_WorldUp(0, -1, 0);
}
