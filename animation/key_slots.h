#pragma once
// Whole-tree edits of key slots: every node id below the node count gets
// the same edit of its slot(s). Slots outside 0 .. 1,023 change nothing
// and answer false. And the two settings the physics bone-tree step reads.
#include <cstdint>

#include "foundation/maths.h"

class CTree;

// Slot k: quaternion identity, Euler 0, translation 0, scale (1, 1, 1).
bool ResetKey(CTree* tree, int k);
// Slot dst = slot src, all four values.
bool CopyKey(CTree* tree, int dst, int src);
// For the ids both trees have: slots a .. a + c - 1 of tree = slots
// b .. b + c - 1 of tree2. A negative c means 1,024 - max(a, b); the count
// is then cut so both ranges stay within the slots; nothing when it comes
// out at 0 or less. Answers the number of slots copied (0 for nothing,
// -1 for a bad slot or a missing tree).
int CopyKeysLen(CTree* tree, int a, CTree* tree2, int b, int c);
// Slot a: quaternion a x quaternion b (normalised), Euler and translation
// a += b; scale unchanged.
bool AddKey(CTree* tree, int a, int b);
// Slot k: quaternion = quaternion k x q(Euler k), normalised; Euler 0.
bool QuatsKey(CTree* tree, int k);
// Slot k: the Euler angles of the rotation quaternion k x q(Euler k), in
// the convention the pose reads them; quaternion identity.
bool EulersKey(CTree* tree, int k);

// 1: the physics bone-tree step moves the root with its body; 0: the root
// stays fixed. Only its low byte is written.
extern int32_t CalculatePhysicBonesTreeRoot;
// The first value is the attenuation of the physics bone-tree step.
extern float AttenuationBonesTrees[3];
