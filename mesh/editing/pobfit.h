#pragma once
// Oriented boxes fitted to the faces of a mesh: the axes are the
// eigenvectors of the covariance of the selected faces' corners. Faces are
// selected by tag; the tree builders split a selection by re-tagging faces
// (tag + 1 ... tag + depth are borrowed) and give every face its tag back.
// Every box comes out with a right-handed frame.
#include "foundation/matrix.h"
#include "mesh/pob.h"

class CObject3D;

class CPOBGenerator {
 public:
  int depthLeft = 0;
  int leafCount = 0;

  // A tree split through the corner centroid, at most `depth` levels below
  // the root.
  CPOB* POBFrom2(CObject3D* mesh, int tag, int depth);
  // A tree whose children take only the faces wholly on one side.
  CPOB* POBFrom2zero(CObject3D* mesh, int tag, int depth);
  // A tree split through the centre of the corners' bounds at every level
  // down to `depth`; every leaf takes the running leaf number.
  CPOB* POBFrom2F(CObject3D* mesh, int tag, int depth);
  // A tree of axis-aligned boxes split through the corner centroid, faces
  // going by their centre.
  CPOB* POBFrom1(CObject3D* mesh, int tag, int depth);
  // The box of a rigid body: POBFrom2 over the faces of tag 0 at depth 0,
  // or, when it holds those faces in less volume, the box on the mesh's
  // own axes or on a frame of its largest face (its normal and one of its
  // edges). The corner covariance depends on how the faces are cut into
  // triangles: a cube of separate triangles may come out turned by 45
  // degrees about an axis, a box that would stand on the cube's edge.
  CPOB* BodyBox(CObject3D* mesh);
  // One box whose extents are the largest projections.
  CPOB* POBFrom2Topo(CObject3D* mesh, int tag);
  // One box whose covariance weighs each face by how much it faces +y.
  CPOB* POBFromPoints(CObject3D* mesh, int tag);
  // One box around the transformed positions of the faces whose texture is
  // not `texture`, centred on their centroid, not symmetric.
  CPOB* POBFromEvictNT(CObject3D* mesh, int texture);

  // Rows of the result are the eigenvectors of the covariance's 3 x 3 block.
  static CMatrix Jacobi(CMatrix covariance);
  // The same with the first strict maximum as the pivot.
  static CMatrix JacobiNew(CMatrix covariance);
  // POBFrom2 over all faces of a copy refined by five TesselateLength4
  // passes at a twentieth of the mesh radius; the mesh is left as it was.
  CPOB* POBFrom(CObject3D* mesh, int depth);

 private:
  // How a single box is fitted: the reference point (corner centroid or the
  // centre of the corners' bounds), the axes (covariance eigenvectors,
  // optionally weighted by face orientation, or the unit axes), the value
  // the running extents start from, and half ranges or largest projections.
  struct FitRule {
    bool boundsCentre = false;
    bool unitAxes = false;
    bool weighted = false;
    bool topo = false;
    float start = 10000;
  };
  // The box of the faces of `tag` into `node`; false when none is selected
  // (the node is then a zero box at the origin).
  bool Fit(CObject3D* mesh, int tag, CPOB* node, CVector* centroid, const FitRule& rule);
};

extern CPOBGenerator genPob;

// One Jacobi rotation by theta in the plane (q, p), q < p, of the 3 x 3
// blocks (the rest becomes the identity's): V = R^T V and W = R^T W R, R
// the identity but for R[q][q] = R[p][p] = cos, R[q][p] = sin and
// R[p][q] = -sin. W's block is then made exactly symmetric again.
void JacobiRotate(CMatrix& W, CMatrix& V, int q, int p, float theta);

// Makes the box's frame right-handed (axisZ = axisX x axisY in sense); an
// axis along which the box has no extent is rebuilt from the other two.
void RightHanded(CPOB& box);
