#include "scene/shaping.h"

#include <cmath>
#include <limits>

CList<CVector> SHAPING;
int32_t tags_shaping[SHAPING_TAGS] = {};
int32_t TOGGLE_SELECTSHAPE = 0;
int32_t SELECTSHAPE = -1;
CVector PointerShaping{0, 0, 0};
int* ShapingMouseButtons = nullptr;

namespace {

constexpr int kDefaultPoints = 37;
constexpr float kDefaultRadius = 8.0f;
constexpr float kCoarseAngle = 0.17453292f, kFineAngle = 0.017453292f;
constexpr float kCoarseMove = 0.5f, kFineMove = 0.05f;
constexpr float kGrow = 1.05f, kShrink = 0.95f;

CVector centre_of_shape() {
  CVector sum{0, 0, 0};
  int n = 0;
  for (CElement<CVector>* e = SHAPING.first; e; e = e->next, n++) sum = sum + e->data;
  return n ? sum * (1.0f / float(n)) : sum;
}

// The matrix of a turn or scaling action (6 to 17).
CMatrix step_matrix(int action, float a) {
  CMatrix m;
  m.Id();
  const int k = action - 6;
  const float sign = k % 2 == 0 ? 1.0f : -1.0f;
  if (k < 6) {
    const int axis = k / 2;
    m.Rotation(axis == 0 ? sign * a : 0.0f, axis == 1 ? sign * a : 0.0f, axis == 2 ? sign * a : 0.0f);
  } else {
    const int axis = (k - 6) / 2;
    const float s = sign > 0 ? kGrow : kShrink;
    m.Scaling(axis == 0 ? s : 1.0f, axis == 1 ? s : 1.0f, axis == 2 ? s : 1.0f);
  }
  return m;
}

}  // namespace

void ResetShapping() {
  for (int32_t& t : tags_shaping) t = 0;
}

void InitShaping() {
  SHAPING.Free();
  for (int i = 0; i < kDefaultPoints; i++) {
    const float t = float(i) * 10.0f * DEG_TO_RAD;
    SHAPING.Add(CVector{kDefaultRadius * std::cos(t), 0.0f, kDefaultRadius * std::sin(t)});
  }
  ResetShapping();
}

float SizeShaping() {
  if (SHAPING.count < 2) return std::numeric_limits<float>::quiet_NaN();
  float sum = 0.0f;
  for (CElement<CVector>* e = SHAPING.first; e && e->next; e = e->next) sum += (e->next->data - e->data).Norme();
  return sum / float(SHAPING.count - 1);
}

void muly(int index, const CVector& centre, const CMatrix& m) {
  CElement<CVector>* e = SHAPING[index];
  if (!e) return;
  e->data = (e->data - centre) * m + centre;
}

bool ShapingTagged(int i) { return i >= 0 && i < SHAPING_TAGS && tags_shaping[i] != 0; }

void DoACTShaping(int action, bool space) {
  const float a = space ? kCoarseAngle : kFineAngle;
  const float s = space ? kCoarseMove : kFineMove;
  const CVector q = centre_of_shape();
  const bool turn_or_scale = action >= 6 && action <= 17;
  const CMatrix m = turn_or_scale ? step_matrix(action, a) : CMatrix{};
  int i = 0;
  for (CElement<CVector>* e = SHAPING.first; e; e = e->next, i++) {
    if (TOGGLE_SELECTSHAPE != 0 && !ShapingTagged(i)) continue;
    CVector& p = e->data;
    switch (action) {
      case 0: p.x -= s; break;
      case 1: p.x += s; break;
      case 2: p.y -= s; break;
      case 3: p.y += s; break;
      case 4: p.z -= s; break;
      case 5: p.z += s; break;
      default:
        if (turn_or_scale) muly(i, q, m);
        break;
    }
  }
  if (ShapingMouseButtons) ShapingMouseButtons[0] = ShapingMouseButtons[1] = 0;
}
