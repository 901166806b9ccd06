// The oriented-box planar mapping on boxes turned by known rotations: the
// directions in which u and v grow are eigenvectors of the covariance of
// the face corners, as Eigen's symmetric solver finds them.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <memory>
#include <vector>

#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

namespace {

struct MeshFree {
  void operator()(CObject3D* o) const { fx::Release(o); }
};

// The least-squares gradient of a per-vertex value over the positions.
Eigen::Vector3d Gradient(const CObject3D* o, bool v) {
  Eigen::MatrixXd A(o->nVertices, 4);
  Eigen::VectorXd b(o->nVertices);
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    A.row(i) << p.x, p.y, p.z, 1;
    b(i) = v ? o->Vertices[i].Map.y : o->Vertices[i].Map.x;
  }
  const Eigen::Vector4d x = A.colPivHouseholderQr().solve(b);
  return x.head<3>();
}

TEST(PobMapping, AxesAreCovarianceEigenvectors) {
  const float turns[][3] = {{0, 0, 0}, {30, 0, 0}, {10, 50, 20}, {-70, 15, 100}};
  for (const auto& t : turns) {
    std::unique_ptr<CObject3D, MeshFree> o(fx::SplitCube());
    // A box 1 x 2 x 3.5 centred on the origin, then turned.
    const Eigen::Matrix3d R = (Eigen::AngleAxisd(t[0] * M_PI / 180, Eigen::Vector3d::UnitX()) *
                               Eigen::AngleAxisd(t[1] * M_PI / 180, Eigen::Vector3d::UnitY()) *
                               Eigen::AngleAxisd(t[2] * M_PI / 180, Eigen::Vector3d::UnitZ()))
                                  .toRotationMatrix();
    for (int i = 0; i < o->nVertices; i++) {
      CVector& p = o->Vertices[i].Stok;
      const Eigen::Vector3d q = R * Eigen::Vector3d((p.x - 0.5) * 1, (p.y - 0.5) * 2, (p.z - 0.5) * 3.5);
      p.Init((float)q.x(), (float)q.y(), (float)q.z());
    }
    o->SetFaces();
    o->CalculateNormals(-1);
    o->PlanarMappingBoundOrtho();
    // The covariance of the corners of every face.
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    std::vector<Eigen::Vector3d> c;
    for (int f = 0; f < o->nFaces; f++)
      for (int n : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) {
        const CVector& p = o->Vertices[n].Stok;
        c.emplace_back(p.x, p.y, p.z);
        mean += c.back();
      }
    mean /= (double)c.size();
    Eigen::Matrix3d C = Eigen::Matrix3d::Zero();
    for (const auto& p : c) C += (p - mean) * (p - mean).transpose();
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es(C);
    const Eigen::Matrix3d E = es.eigenvectors();
    for (bool v : {false, true}) {
      const Eigen::Vector3d g = Gradient(o.get(), v).normalized();
      double best = 0;
      for (int k = 0; k < 3; k++) best = std::max(best, std::fabs(g.dot(E.col(k))));
      EXPECT_GT(best, 0.9999) << (v ? "v" : "u") << " turn " << t[0] << " " << t[1] << " " << t[2];
    }
    EXPECT_LT(std::fabs(Gradient(o.get(), false).normalized().dot(Gradient(o.get(), true).normalized())), 1e-4);
    for (int i = 0; i < o->nVertices; i++) {
      EXPECT_GE(o->Vertices[i].Map.x, -1e-5f);
      EXPECT_LE(o->Vertices[i].Map.x, 1 + 1e-5f);
    }
  }
}

TEST(PobMapping, FlatGroupGetsNoNaN) {
  std::unique_ptr<CObject3D, MeshFree> o(fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(2, 0, 0)}, {0, 1, 2}));
  o->PlanarMappingBoundOrtho();
  for (int i = 0; i < 3; i++) EXPECT_TRUE(std::isfinite(o->Vertices[i].Map.x) && std::isfinite(o->Vertices[i].Map.y));
}

}  // namespace
