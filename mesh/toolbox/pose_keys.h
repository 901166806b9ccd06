#pragma once
// Pose keys from matrices, for wind and sway of vegetation: an object
// without morph keys gets K keys, key k being its vertices carried by
// matrix k and blended with their rest positions by a weight that is 1 at
// the top of the object (smallest y: up is -y) and 0 at its base.
//   CalculatePosesWind: the weight grows with height over the taking-part
//     vertices (all, or the selected ones when vertexSelectionMode is set);
//   CalculatePosesWind2: the same, modulated by a wave over x and z;
//   CalculatePosesHazard: flat edge-connected patches each turn about their
//     own bottom centre, the weight growing with height within the patch;
//     texture coordinates are pulled to the texture's edges.
// An object that already has keys, or an instance (Impostor 0 or more),
// only gets its blend state reset; so does every call. K outside 0..1,024
// (the object's key slots), or matrices missing for K > 0, changes nothing.
class CObject3D;
struct CMatrix;

constexpr int POSE_KEYS_MAX = 1024;

void CalculatePosesWind(CObject3D* obj, const CMatrix* matrices, int K, int vertexSelectionMode);
void CalculatePosesWind2(CObject3D* obj, const CMatrix* matrices, int K, int vertexSelectionMode);
void CalculatePosesHazard(CObject3D* obj, const CMatrix* matrices, int K);
// Key 0's positions become the model positions and every key is freed;
// normals and the blend state stay. Nothing without keys.
void Unkeying(CObject3D* obj);
