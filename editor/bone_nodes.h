#pragma once
// Editing the bone nodes of a world object before it gets a bone tree:
// picking a node under the mouse, keeping the vertices' bone numbers
// consistent when nodes are renumbered, removed or merged, copying a
// node's pose and keys, and collapsing a chain of single-child nodes. The
// tables are the scene's WorldNodes rows with their WorldNoding
// counts; a vertex's bone numbers are the four 16-bit numbers of its Map2,
// its weights the four channels of its Diffuse.
class CNode;
class QOR;
struct CVector;

// The keys held at the pick (the caller reads them from its snapshot).
struct NodeKeys {
  bool space = false, shift = false, key332 = false, key335 = false;
};

// Keys folded into the parent when a chain collapses.
constexpr int NODE_FOLDED_KEYS = 256;

// 1 when p lies in front of the camera and the mouse is within
// r x (distance to screen) / depth pixels of its projection.
int closeNode(QOR& s, const CVector& p, float r);
// The node of the selected world object under the mouse nearest to the
// camera, or -1 (also while a listed key is held, while added objects are
// edited, or for an object with a bone tree or without nodes).
int TestSelectionTempNode(QOR& s, NodeKeys keys);
// Bone entries 2 and 3 (number and weight) of every vertex cleared.
void FormatIndicesAndWeights(QOR& s, int wo);
// Entries 0 and 1 that read `from` (as 16-bit numbers) read `to`.
void ReplaceNodingIndex(QOR& s, int wo, int from, int to);
// Pivot, rotation, Euler angles, scale, translation and every key slot;
// id, name, matrices and links of dst stay.
void CopyDataNode(CNode* dst, CNode* src);
// Removes the node from wo's table; the last node takes its place and its
// number. True when found and removed.
bool deleteNode(QOR& s, int wo, CNode* node);
// The parent pointers of every descendant of node, from the children
// arrays; each node is visited once, so a damaged table with a cycle ends.
void SetPrev(CNode* node);
// Vertices bound to node or a descendant are bound to `to`; every
// descendant (not node itself) gets id -1.
void RecursReplaceNodingNode(QOR& s, int wo, int to, CNode* node);
// Collapses the chain of single-child nodes between parent and node: node
// becomes parent's child, the first 256 rotation and translation keys of
// the node below parent fold into parent's, and the nodes between are
// removed with their vertices bound to parent.
void OptimizeNode(QOR& s, int wo, CNode* parent, CNode* node);
