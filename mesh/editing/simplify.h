#pragma once
// Quadric-error simplification by edge collapses, threshold driven: each
// pass collapses the edges whose error lies below a threshold that grows
// with the pass number. Texture coordinates travel per triangle corner and
// come out split into seams, then the result is welded again.
//
// The drivers take a mesh and a percentage of its faces to keep and return
// a new mesh owned by the caller. wideMapping chooses the wide mapping
// tolerance of the closing weld (SMALLF3 x 4 in place of SMALLF2 x 0.5);
// the editing command passes the state of the left Shift key.
#include <vector>

#include "foundation/maths.h"

class CObject3D;

class Simplifyier {
 public:
  struct Vertex {
    CVector pos;
    int firstRef;
    int refCount;
    // aa ab ac ad bb bc bd cc cd dd, in double: on fine meshes the
    // optimal point is the solve of a nearly singular block, which single
    // precision places triangles away.
    double quadric[10];
    int onBorder;
    CVector2 map2;
    CRGBA diffuse;
  };
  struct Triangle {
    int v[3];
    float errors[4];  // edges 0-1, 1-2, 2-0, then the least
    int removed;
    int changed;
    CVector normal;
    CVector cornerMaps[3];
    int nT, nT2;
    int onBorder;
    int flag;
  };
  struct TriangleRef {
    int triangle;
    int corner;
  };

  // Fills the arrays from the mesh. With link set, a triangle touching an
  // open edge never starts a collapse (the mesh's corner bytes are
  // overwritten by its face adjacency).
  void load(CObject3D* mesh, int link);
  // Collapses edges until at most target triangles remain or 100 passes
  // ran; the bool is not read.
  void simplify_mesh(int target, float aggressiveness, bool unused);
  // The simplified mesh, a vertex per distinct corner mapping; new, owned
  // by the caller.
  CObject3D* get();

  void update_mesh(int pass);
  float calculate_error(int a, int b, CVector& out);
  bool flipped(CVector p, int i0, int i1, Vertex& V0, Vertex& V1, std::vector<int>& marks);
  void update_uvs(int i0, Vertex& V, CVector& p, std::vector<int>& marks);
  void compact_mesh();

  std::vector<Triangle> triangles;
  std::vector<Vertex> vertices;
  // Grows when collapses append more references than it holds.
  std::vector<TriangleRef> refs;

 private:
  void SetErrors(Triangle& t);
  int deleted_ = 0;
};

// Barycentric weights (u, v, w) of p in the triangle t0 t1 t2; (1, 0, 0)
// for a triangle without area.
CVector barycentric(const CVector& p, const CVector& t0, const CVector& t1, const CVector& t2);
// u attr[0] + v attr[1] + w attr[2] with the weights of p.
CVector interpolate(CVector p, CVector t0, CVector t1, CVector t2, const CVector* attrs);
float f_min(float a, float b);

CObject3D* ReduceSimplyfier(CObject3D* o, int percent, bool wideMapping = false);
CObject3D* ReduceSimplyfierAgressive(CObject3D* o, int percent, bool wideMapping = false);
CObject3D* ReduceSimplyfierEdges(CObject3D* o, int percent, bool wideMapping = false);
// Selection forms: the faces whose selection mark (tag2) is 1 are
// simplified, the unselected ones kept (face tags end as the marks). Null
// for a mesh without faces.
CObject3D* ReduceSimplyfierSelect(CObject3D* o, int percent, bool wideMapping = false);
CObject3D* ReduceSimplyfierAggressiveSelect(CObject3D* o, int percent, bool wideMapping = false);
CObject3D* ReduceSimplyfierEdgesSelect(CObject3D* o, int percent, bool wideMapping = false);
// While selectionActive the selection forms above (link kept for the
// selected part), else the whole-object form.
CObject3D* ReduceSimplyfierAgressiveEdgesSelect(CObject3D* o, int percent, bool selectionActive,
                                                bool wideMapping = false);
CObject3D* ReduceSimplyfierAgressiveSelect(CObject3D* o, int percent, bool selectionActive,
                                           bool wideMapping = false);

// Welds the mesh in place at SMALLF with the mapping kept within SMALLF2 x
// 0.5 (SMALLF3 x 4 when wide); a weld that leaves no face changes nothing.
void LinearMappingApprox(CObject3D* o, bool wide);
