#pragma once
// Small worlds for the physics tests: a floor plane at y = 0 (the world's y
// points down, so bodies above the floor have y < 0), the scene's rest
// thresholds, and bodies owned by the fixture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "mesh/object3d.h"
#include "physics/world.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace phys_test {

// The floor y = 0 seen from above: its normal is (0, -1, 0).
inline int AddFloor(CPhysic& w, float response, float friction) {
  return w.AddPlan(0, -1, 0, 0, response, friction);
}

struct Scene {
  std::unique_ptr<CPhysic> world = std::make_unique<CPhysic>();
  std::vector<std::unique_ptr<CPhysicBody>> owned;
  std::vector<std::string> messages;
  qor::LogSink savedSink = nullptr;
  float savedV = CONSTANT_STATIC_VELOCITY, savedT = CONSTANT_STATIC_TORQUE;
  static Scene*& Current() {
    static Scene* s = nullptr;
    return s;
  }

  Scene() {
    Current() = this;
    savedSink = qor::set_log_sink([](const char*, qor::LogLevel, const char* t) { Current()->messages.push_back(t); });
    CONSTANT_STATIC_VELOCITY = 0.03f;
    CONSTANT_STATIC_TORQUE = 0.03f;
    COEF_ENVELOPPE = 0;
    world->SetIterations(10);
    world->SetTimeInterval(1.0f / 60.0f);
    world->setStaticDeterminationMethod(1);
  }
  ~Scene() {
    // The world goes first: its joints and tables name the bodies.
    world.reset();
    qor::set_log_sink(savedSink);
    CONSTANT_STATIC_VELOCITY = savedV;
    CONSTANT_STATIC_TORQUE = savedT;
    Current() = nullptr;
  }

  CPhysicBody* Body() {
    owned.push_back(std::make_unique<CPhysicBody>());
    return owned.back().get();
  }
  CPhysicBody* Sphere(CVector p, float r, float mass = 1, float restitution = 0.3f) {
    CPhysicBody* b = Body();
    b->IsASphere();
    b->InitRadius(r);
    b->SetMass(mass);
    b->SetRestitution(restitution);
    b->position = p;
    b->orientation.Id();
    b->InertiaTensor();
    return b;
  }
  CPhysicBody* Cube(CVector p, float hx, float hy, float hz, float mass = 1) {
    CPhysicBody* b = Body();
    b->IsACube();
    b->InitCube_x(hx, {1, 0, 0});
    b->InitCube_y(hy, {0, 1, 0});
    b->InitCube_z(hz, {0, 0, 1});
    b->InitRadius(std::sqrt(hx * hx + hy * hy + hz * hz));
    b->SetMass(mass);
    b->position = p;
    b->orientation.Id();
    b->InertiaTensor();
    return b;
  }
  int Add(CPhysicBody* b) { return world->addTemporary(b); }
  // Matrices of every body as the step builds them, for direct test calls.
  void Place() {
    for (int i = 0; i < world->bodyCount; i++) {
      CPhysicBody* b = world->bodies[i];
      b->rotationMatrix = b->ActualOrientationMatrix();
      b->worldMatrix = b->ActualMatrix();
    }
    world->TakeSnapshot();
  }
  void Steps(int n) {
    for (int k = 0; k < n; k++) world->CalculateScene();
  }
};

// A square floor of two faces at height y, seen from above (normal
// (0, -1, 0): the world's y points down), half size h.
inline void MakeFloor(CObject3D& o, float y, float h) {
  o.Init(4, 2);
  const float q[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (int k = 0; k < 4; k++) o.Vertices[k].Stok = {q[k][0], y, q[k][1]};
  o.Faces[0].Init(0, 2, 1);
  o.Faces[1].Init(0, 3, 2);
  o.SetFaces();
  for (int f = 0; f < 2; f++) o.Faces[f].InitNorm(0, -1, 0);
}

// A box-tree body whose tree is the one node given (owned by the body).
inline CPhysicBody* BoxBody(Scene& s, CVector p, float hx, float hy, float hz) {
  CPhysicBody* b = s.Body();
  b->IsAPob();
  b->pob = new CPOB();
  b->pob->InitCube(2 * hx, 2 * hy, 2 * hz);
  b->InitRadius(std::sqrt(hx * hx + hy * hy + hz * hz));
  b->SetMass(1);
  b->position = p;
  b->orientation.Id();
  b->InertiaTensor();
  return b;
}

// A cylinder body of radius r and the full length along the axis at p.
inline CPhysicBody* Cylinder(Scene& s, CVector p, float r, float length, CVector axis) {
  CPhysicBody* b = s.Body();
  b->IsACylinder();
  b->InitCylinder(r, length, axis);
  b->SetMass(1);
  b->position = p;
  b->orientation.Id();
  b->InertiaTensor();
  return b;
}

inline std::vector<float> Numbers(const std::string& text) {
  std::vector<float> out;
  std::istringstream in(text);
  float v;
  while (in >> v) out.push_back(v);
  return out;
}

// Writes `input` to a scratch file and answers the command's output with
// the file on its standard input. The file is named after the process too:
// CTest runs the suite's tests as processes side by side.
inline std::string RunWithInput(const std::string& cmd, const std::string& input, const char* name) {
  const std::string path = testing::TempDir() + std::to_string(::getpid()) + "_" + name;
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return {};
  std::fputs(input.c_str(), f);
  std::fclose(f);
  return qor_test::run_output(cmd + " < " + path);
}

// What the numpy reference tests/physics/peers/<script> prints for `input`,
// through the process's one session of the script: a suite asks it several
// times, numpy and scipy imported once.
inline std::string NumpyPeer(const char* script, const std::string& input) {
  const std::string path = testing::TempDir() + std::to_string(::getpid()) + "_numpy_peer_input.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return {};
  std::fputs(input.c_str(), f);
  std::fclose(f);
  return qor_peer::Run(std::string(QOR_SOURCE_DIR "/tests/physics/peers/") + script, "", path).out;
}

// The numbers the Bullet peer program prints for `args` (and `input` on
// its standard input).
inline std::vector<float> BulletPeer(const std::string& args, const std::string& input = "") {
  const std::string cmd = std::string(QOR_BULLET_PEER) + " " + args;
  return Numbers(input.empty() ? qor_test::run_output(cmd) : RunWithInput(cmd, input, "bullet_peer_input.txt"));
}

}  // namespace phys_test
