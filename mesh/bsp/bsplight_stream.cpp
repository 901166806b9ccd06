// The stream form of the light BSP trees.
//
//   u16 tree count
//   per tree: u16 node count N (0 for an empty tree), then N nodes in
//   pre-order: u8 type, u8 tag, u16 front number, u16 back number (0xFFFF
//   for none), and the plane (4 floats) when the node has a child.
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/datacontainer.h"
#include "mesh/bsp/bsplight.h"

namespace {

constexpr uint16_t NO_CHILD = 0xFFFF;
constexpr uint64_t NODE_MIN_BYTES = 6;

// The nodes of a tree in pre-order (node, front subtree, back subtree).
void PreOrder(CBSPLightNode* root, std::vector<CBSPLightNode*>& out) {
  out.clear();
  std::vector<CBSPLightNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    CBSPLightNode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    if (n->back) stack.push_back(n->back);
    if (n->front) stack.push_back(n->front);
  }
}

void FreeNodes(std::vector<CBSPLightNode*>& nodes) {
  for (CBSPLightNode* n : nodes) delete n;
  nodes.clear();
}

struct TreeReader {
  qor::ByteReader& r;
  const char* why = nullptr;

  bool refuse(const char* reason) {
    if (!why) why = reason;
    return false;
  }

  // Reads one tree's nodes into `nodes` (linked, node 0 the root).
  bool Read(std::vector<CBSPLightNode*>& nodes) {
    uint16_t n = r.get_u16();
    if (r.failed) return refuse("the stream ends before a tree's node count");
    if (n > BSP_STREAM_MAX_NODES) return refuse("a tree has more than 30000 nodes");
    if (!r.fits(n, NODE_MIN_BYTES, BSP_STREAM_MAX_NODES)) return refuse("the stream ends inside a tree");
    std::vector<uint16_t> links(2 * size_t(n));
    std::vector<uint8_t> hasParent(n, 0);
    for (int i = 0; i < n; i++) {
      CBSPLightNode* node = new CBSPLightNode;
      nodes.push_back(node);
      node->type = r.get_u8();
      node->tag = r.get_u8();
      node->index = (int16_t)i;
      uint16_t f = r.get_u16(), b = r.get_u16();
      if (f != NO_CHILD || b != NO_CHILD) {
        node->a = r.get_f32();
        node->b = r.get_f32();
        node->c = r.get_f32();
        node->d = r.get_f32();
      }
      if (r.failed) return refuse("the stream ends inside a node");
      if (node->type != BSP_SPLIT && node->type != BSP_SHADOW && node->type != BSP_LIT)
        return refuse("a node has an unknown type");
      bool split = node->type == BSP_SPLIT;
      if (split != (f != NO_CHILD) || split != (b != NO_CHILD))
        return refuse("a split node lacks a child or a leaf has one");
      if (!split) continue;
      for (uint16_t c : {f, b}) {
        // Children come after their parent in pre-order; this also rules out
        // cycles, and a node with two parents would be freed twice.
        if (c >= n) return refuse("a child number lies outside the tree");
        if (c <= i) return refuse("a child comes before its parent");
        if (hasParent[c]) return refuse("a node is the child of two nodes");
        hasParent[c] = 1;
      }
      links[2 * size_t(i)] = f;
      links[2 * size_t(i) + 1] = b;
    }
    for (int i = 1; i < n; i++)
      if (!hasParent[i]) return refuse("a node is not reached from the root");
    for (int i = 0; i < n; i++)
      if (nodes[i]->type == BSP_SPLIT) {
        nodes[i]->front = nodes[links[2 * size_t(i)]];
        nodes[i]->back = nodes[links[2 * size_t(i) + 1]];
      }
    return true;
  }
};

}  // namespace

int CBSPLight::NodeIndice(CBSPLightNode* node) {
  std::vector<CBSPLightNode*> order;
  PreOrder(node, order);
  for (CBSPLightNode* n : order) n->index = (int16_t)nodeCounter++;
  return nodeCounter;
}

void CBSPLight::getNode(CBSPLightNode* node, int i, CBSPLightNode** out) {
  std::vector<CBSPLightNode*> order;
  PreOrder(node, order);
  for (CBSPLightNode* n : order)
    if (n->index == i) {
      *out = n;
      return;
    }
}

bool CBSPLight::SaveBsp(CDataContainer* data) {
  if (!data || trees.count > BSP_STREAM_MAX_TREES) return false;
  std::vector<CBSPLightNode*> order;
  for (CElement<CBSPLightNode*>* e = trees.first; e; e = e->next) {
    PreOrder(e->data, order);
    if (order.size() > (size_t)BSP_SAVE_MAX_NODES) return false;
  }
  data->storeWord((uint32_t)trees.count);
  for (CElement<CBSPLightNode*>* e = trees.first; e; e = e->next) {
    nodeCounter = 0;
    NodeIndice(e->data);
    PreOrder(e->data, order);
    data->storeWord((uint32_t)order.size());
    for (CBSPLightNode* n : order) {
      data->storeChar(n->type);
      data->storeChar(n->tag);
      data->storeWord(n->front ? (uint32_t)n->front->index : NO_CHILD);
      data->storeWord(n->back ? (uint32_t)n->back->index : NO_CHILD);
      if (n->front || n->back) {
        data->storeFloat(n->a);
        data->storeFloat(n->b);
        data->storeFloat(n->c);
        data->storeFloat(n->d);
      }
    }
  }
  return !data->failed;
}

bool CBSPLight::LoadBsp(CDataReader* data, const char** why) {
  if (why) *why = nullptr;
  if (!data || data->position > data->size) {
    if (why) *why = "no stream";
    return false;
  }
  qor::ByteReader r(data->data + data->position, data->size - data->position);
  TreeReader reader{r};
  std::vector<std::vector<CBSPLightNode*>> loaded;
  uint16_t count = r.get_u16();
  bool ok = !r.failed || reader.refuse("the stream ends before the tree count");
  for (int t = 0; ok && t < count; t++) {
    loaded.emplace_back();
    ok = reader.Read(loaded.back());
  }
  if (!ok) {
    for (auto& nodes : loaded) FreeNodes(nodes);
    if (why) *why = reader.why;
    return false;
  }
  for (auto& nodes : loaded)
    if (!nodes.empty()) trees.Add(nodes[0]);
  data->position += (uint32_t)r.pos;
  return true;
}
