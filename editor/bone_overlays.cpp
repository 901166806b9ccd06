#include "editor/bone_overlays.h"

#include "animation/tree.h"
#include "editor/overlay_lines.h"
#include "editor/overlay_project.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"

int32_t TOGGLE_SHOWBONESANDJOINTS = 1;
int32_t SELECTED_PIVOT = -1, PREV_SELECTED_PIVOT = -1, SELECTED_TEMP_NODE = -1;
int32_t SELECTIONNODE_TEMP_BLUE = -1, SELECTIONNODE_TEMP = -1;

namespace {

constexpr float kBias = 0.3f;
constexpr float kSmall = 0.01875f, kMiddle = 0.0375f, kLarge = 0.1125f;
constexpr float kNearestStart = 1000000.0f;

}  // namespace

void DrawNodeOld(QOR& scene, CTree* tree, CNode* node, float s) {
  if (!tree || !node || TOGGLE_SHOWBONESANDJOINTS == 0 || !tree->matrices) return;
  if (node->id < 0 || node->id >= TREE_MAX_IDS || node->id >= tree->nbMatrices) return;
  if (node == tree->root) tree->ResetFlags();
  if (tree->visited[node->id]) return;
  tree->visited[node->id] = 1;
  const CVector p = node->pivot * tree->matrices[node->id];
  if (node->id == SELECTED_PIVOT || node->id == PREV_SELECTED_PIVOT) {
    for (float k : {kMiddle, kSmall, kLarge}) scene.DrawCircle(p, k * s, 1, 0, 0, kBias);
  } else {
    scene.DrawCircle(p, kSmall * s, 1, 1, 0, kBias);
  }
  const int children = node->nbChildren < TREE_MAX_CHILDREN ? node->nbChildren : TREE_MAX_CHILDREN;
  const OverlayPoint a = OverlayProject(Render, p);
  if (a.depth > 0) {
    for (int c = 0; c < children; c++) {
      const CNode* child = node->children[c];
      if (!child || child->id < 0 || child->id >= tree->nbMatrices) continue;
      const OverlayPoint q = OverlayProject(Render, child->pivot * tree->matrices[child->id]);
      if (q.depth > 0) Render.Line(a.x, a.y, q.x, q.y, 0.75f, 0.75f, 0.75f);
    }
  }
  for (int c = 0; c < children; c++)
    if (node->children[c] && node->children[c] != tree->root) DrawNodeOld(scene, tree, node->children[c], s);
}

float DrawSingleNode(CNode* node, float s, int flagged) {
  if (!node || TOGGLE_SHOWBONESANDJOINTS == 0) return OVERLAY_NOTHING;
  const CVector p = node->pivot;
  float answer;
  if (node->id == SELECTED_TEMP_NODE) {
    answer = DrawCircle(p, kSmall * s, 1, 0, 0, kBias);
    const CVector axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const CVector& e : axes) DrawLine2(p - e * (kMiddle * s), p + e * (kMiddle * s), 1, 0, 0, kBias);
  } else if (flagged != 0) {
    answer = DrawCircle(p, kSmall * s, 0, 0.4f, 1, kBias);
  } else {
    answer = DrawCircle(p, kSmall * s, 1, 1, 0, kBias);
  }
  const OverlayPoint a = OverlayProject(Render, p);
  const int children = node->nbChildren < TREE_MAX_CHILDREN ? node->nbChildren : TREE_MAX_CHILDREN;
  for (int c = 0; c < children; c++) {
    const CNode* child = node->children[c];
    if (!child) continue;
    const OverlayPoint q = OverlayProject(Render, child->pivot);
    DrawLine(a.x, a.y, q.x, q.y);
  }
  return answer;
}

float DrawObjectNodes(QOR& scene, int i) {
  SELECTIONNODE_TEMP = -1;
  if (i < 0 || i >= scene.nbWorldObjects || i >= QOR_MAX_OBJECTS || !scene.WorldObjects[i] || !scene.WorldNodes)
    return kNearestStart;
  const float s = scene.WorldObjects[i]->Radius;
  // The count comes from the package: the row holds 1,024 slots.
  int n = scene.WorldNoding[i];
  if (n > QOR_NODES_PER_OBJECT) n = QOR_NODES_PER_OBJECT;
  float best = kNearestStart;
  int found = -1;
  const int flagged = SELECTIONNODE_TEMP_BLUE;
  for (int j = 0; j < n; j++) {
    CNode* node = scene.WorldNodes[i][j];
    if (!node) break;
    const float answer = DrawSingleNode(node, s, j == flagged);
    if (answer > 0 && answer < best) {
      best = answer;
      found = j;
    }
  }
  if (found >= 0) SELECTIONNODE_TEMP_BLUE = SELECTIONNODE_TEMP = found;
  return best;
}
