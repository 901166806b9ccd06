// The shaping tool's steps against numpy's rotation and scaling about the
// mean, the default shape's closed-form mean segment, the selection rule
// with and without the shaping mode, and the step words that reach it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/shaping.h"

namespace {

std::vector<CVector> shape() {
  std::vector<CVector> v;
  for (CElement<CVector>* e = SHAPING.first; e; e = e->next) v.push_back(e->data);
  return v;
}

void set_shape(const std::vector<CVector>& pts) {
  SHAPING.Free();
  for (const CVector& p : pts) SHAPING.Add(p);
  ResetShapping();
}

// One action on the points, as numpy is asked to do it (moved: the tags of
// the points that move).
struct ShapingNumpyCase {
  std::vector<CVector> pts;
  std::vector<int> moved;
  int action;
  bool space;
};

// numpy's results of every case in one python run (numpy's start-up is most
// of a run): the points of each case in turn, or fewer when python3-numpy
// cannot run.
std::vector<std::vector<CVector>> numpy_steps(const std::vector<ShapingNumpyCase>& cases) {
  std::ostringstream py;
  py << "import numpy as np\n"
     << "def rot(ax,t):\n c,n=np.cos(t),np.sin(t)\n"
     << " if ax==0: return np.array([[1,0,0],[0,c,-n],[0,n,c]])\n"
     << " if ax==1: return np.array([[c,0,n],[0,1,0],[-n,0,c]])\n"
     << " return np.array([[c,-n,0],[n,c,0],[0,0,1]])\n"
     << "def step(P,M,act,space):\n"
     << " P=np.array(P,dtype=np.float64); M=np.array(M,dtype=bool)\n"
     << " a=np.radians(10.0 if space else 1.0); s=0.5 if space else 0.05\n"
     << " q=P.mean(axis=0)\n"
     << " R=P.copy()\n"
     << " if act<6:\n  d=np.zeros(3); d[act//2]=(-s if act%2==0 else s); R[M]+=d\n"
     << " elif act<12:\n  k=act-6; R[M]=(P[M]-q)@rot(k//2,a if k%2==0 else -a)+q\n"
     << " else:\n  k=act-12; f=np.ones(3); f[k//2]=1.05 if k%2==0 else 0.95; R[M]=(P[M]-q)*f+q\n"
     << " for r in R: print('%.9g %.9g %.9g'%tuple(r))\n";
  for (const ShapingNumpyCase& c : cases) {
    py << "step([";
    for (const CVector& p : c.pts) py << "[" << p.x << "," << p.y << "," << p.z << "],";
    py << "],[";
    for (int m : c.moved) py << m << ",";
    py << "]," << c.action << "," << c.space << ")\n";
  }
  char dir[] = "/tmp/qor-shaping-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string script = std::string(dir) + "/shaping.py";
  std::vector<std::vector<CVector>> out;
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(py.str().c_str(), f);
    std::fclose(f);
    FILE* p = popen(("/usr/bin/python3 " + script).c_str(), "r");
    for (const ShapingNumpyCase& c : cases) {
      std::vector<CVector> r;
      CVector v;
      while (p && r.size() < c.pts.size() && std::fscanf(p, "%f %f %f", &v.x, &v.y, &v.z) == 3) r.push_back(v);
      if (r.size() < c.pts.size()) break;
      out.push_back(r);
    }
    if (p) pclose(p);
  }
  std::remove(script.c_str());
  rmdir(dir);
  return out;
}

struct Shaping : ::testing::Test {
  int buttons[2] = {1, 1};
  void SetUp() override {
    ShapingMouseButtons = buttons;
    TOGGLE_SELECTSHAPE = 0;
    TOGGLE_SELECTPATHS = 0;
  }
  void TearDown() override {
    ShapingMouseButtons = nullptr;
    TOGGLE_SELECTSHAPE = 0;
    SHAPING.Free();
    ResetShapping();
  }
};

TEST_F(Shaping, TheDefaultShapeIsACircleOfMeanSegment16Sin5) {
  InitShaping();
  ASSERT_EQ(SHAPING.count, 37);
  EXPECT_NEAR(SizeShaping(), 16 * std::sin(5 * M_PI / 180), 1e-5);
  const std::vector<CVector> v = shape();
  EXPECT_NEAR(v.front().x, v.back().x, 1e-5);
  EXPECT_NEAR(v.front().z, v.back().z, 1e-5);
  set_shape({{1, 2, 3}});
  EXPECT_TRUE(std::isnan(SizeShaping()));
}

TEST_F(Shaping, EveryActionWithAndWithoutSpaceMatchesNumpy) {
  const std::vector<CVector> pts = {{1, 2, 3}, {-2, 0.5f, 4}, {3, -1, -2}, {0, 4, 1}};
  std::vector<ShapingNumpyCase> cases;
  std::vector<std::vector<CVector>> got;
  for (int selectMode = 0; selectMode < 2; selectMode++)
    for (int space = 0; space < 2; space++)
      for (int action = 0; action < 18; action++) {
        SCOPED_TRACE(testing::Message() << "action " << action << " space " << space << " select " << selectMode);
        set_shape(pts);
        TOGGLE_SELECTSHAPE = selectMode;
        tags_shaping[1] = 1;  // only point 1 moves in the selection mode
        std::vector<int> moved = {1, 1, 1, 1};
        if (selectMode) moved = {0, 1, 0, 0};
        buttons[0] = buttons[1] = 1;
        DoACTShaping(action, space != 0);
        EXPECT_EQ(buttons[0] + buttons[1], 0);
        cases.push_back({pts, moved, action, space != 0});
        got.push_back(shape());
      }
  const std::vector<std::vector<CVector>> want = numpy_steps(cases);
  ASSERT_EQ(want.size(), cases.size()) << "python3-numpy is needed";
  for (size_t k = 0; k < cases.size(); k++) {
    SCOPED_TRACE(testing::Message() << "action " << cases[k].action << " space " << cases[k].space << " select "
                                    << (cases[k].moved[0] == 0));
    ASSERT_EQ(got[k].size(), pts.size());
    for (size_t i = 0; i < pts.size(); i++) {
      EXPECT_NEAR(got[k][i].x, want[k][i].x, 1e-5);
      EXPECT_NEAR(got[k][i].y, want[k][i].y, 1e-5);
      EXPECT_NEAR(got[k][i].z, want[k][i].z, 1e-5);
    }
  }
}

TEST_F(Shaping, OtherCodesAndAnEmptyShapeMoveNothingButClearTheButtons) {
  set_shape({{1, 1, 1}});
  DoACTShaping(18, false);
  DoACTShaping(-1, true);
  EXPECT_FLOAT_EQ(shape()[0].x, 1);
  SHAPING.Free();
  DoACTShaping(6, false);
  EXPECT_EQ(buttons[0], 0);
}

TEST_F(Shaping, PointsPastTheTagTableCountAsUnselected) {
  std::vector<CVector> pts(SHAPING_TAGS + 2, CVector{0, 0, 0});
  set_shape(pts);
  TOGGLE_SELECTSHAPE = 1;
  tags_shaping[SHAPING_TAGS - 1] = 1;
  DoACTShaping(1, true);
  const std::vector<CVector> got = shape();
  EXPECT_FLOAT_EQ(got[SHAPING_TAGS - 1].x, 0.5f);
  EXPECT_FLOAT_EQ(got[SHAPING_TAGS].x, 0);
  EXPECT_FLOAT_EQ(got[SHAPING_TAGS + 1].x, 0);
}

TEST_F(Shaping, TheStepWordsReachTheShapeOnlyInTheShapingMode) {
  auto scene = std::make_unique<QOR>();
  struct Case {
    const char* line;
    int selectshape, selectpaths;
    float dx;
  };
  const Case cases[] = {
      {"TPOSX", 1, 0, -0.05f},
      {"TNEGX ++", 1, 0, 0.5f},
      {"TPOSX", 1, 1, 0},  // the paths take the words
      {"TPOSX", 0, 0, 0},  // the object takes them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    set_shape({{0, 0, 0}});
    tags_shaping[0] = 1;
    TOGGLE_SELECTSHAPE = c.selectshape;
    TOGGLE_SELECTPATHS = c.selectpaths;
    std::string line = c.line;
    script_command(line.data(), scene.get());
    EXPECT_NEAR(shape()[0].x, c.dx, 1e-6);
  }
  TOGGLE_SELECTPATHS = 0;
}

}  // namespace
