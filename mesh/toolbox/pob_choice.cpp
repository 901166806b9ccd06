#include "mesh/toolbox/pob_choice.h"

#include <cmath>

#include "foundation/maths.h"
#include "mesh/pob.h"

bool POBValid(const CPOB* box) {
  return box && std::fabs(box->maxX) >= SMALLF2 && std::fabs(box->maxY) >= SMALLF2 && std::fabs(box->maxZ) >= SMALLF2;
}

namespace {

// A usable grandchild, refined: each existing child, left first, gives its
// two children when both are usable, else itself.
void refine_box(CPOB* g, std::vector<CPOB*>& out) {
  if (!g->left && !g->right) {
    out.push_back(g);
    return;
  }
  for (CPOB* c : {g->left, g->right}) {
    if (!c) continue;
    if (POBValid(c->left) && POBValid(c->right)) {
      out.push_back(c->left);
      out.push_back(c->right);
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

std::vector<CPOB*> ChoosePOBBoxes(CPOB* root, bool refine) {
  std::vector<CPOB*> out;
  if (!root) return out;
  CPOB* L = root->left;
  CPOB* R = root->right;
  CPOB* g[4] = {L ? L->left : nullptr, L ? L->right : nullptr, R ? R->left : nullptr, R ? R->right : nullptr};
  if (POBValid(g[0]) && POBValid(g[1]) && POBValid(g[2]) && POBValid(g[3])) {
    for (CPOB* n : g) {
      if (refine)
        refine_box(n, out);
      else
        out.push_back(n);
    }
    return out;
  }
  if (L && R && POBValid(L) && POBValid(R)) {
    out = {L, R};
  } else if (L && !R && POBValid(L)) {
    out = {L};
  } else if (R && !L && POBValid(R)) {
    out = {R};
  } else {
    out = {root};
  }
  return out;
}
