// The form rows: makers, selection, indexed access and their refusals, the
// booleans against shapely, the forms file, and the sweeps and extrusions
// against CGAL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "scene/builtins/shapes/form_store.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/classQOR.h"
#include "script/runtime/script_paths.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/shape_check.h"

namespace forms_test {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

class Forms : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    call("formsReset", Args());
    worldBefore = Scene.nbWorldObjects;
    std::memcpy(savedData, ExecutablePath, sizeof savedData);
    dir = testing::TempDir() + "qor_forms_" + std::to_string(getpid());
    qor_test::run("mkdir -p " + dir);
    std::snprintf(ExecutablePath, sizeof ExecutablePath, "%s", dir.c_str());
  }
  void TearDown() override {
    call("formsReset", Args());
    FormState& s = ::Forms();
    s.AMPLITUDE = s.PERIOD = s.AMPLITUDE2 = s.PERIOD2 = s.BASE2 = 1;
    for (int i = worldBefore; i < Scene.nbWorldObjects; i++) {
      fx::Release(Scene.WorldObjects[i]);
      Scene.WorldObjects[i] = nullptr;
    }
    Scene.nbWorldObjects = worldBefore;
    std::memcpy(ExecutablePath, savedData, sizeof savedData);
    qor_test::run("rm -rf " + dir);
  }
  static FormState& S() { return ::Forms(); }
  static CForm* Form(int list, int k = 0) { return S().form(list, k); }
  // A closed form of the given points as a new list, selected; its list.
  static int Make(const std::vector<CVector2>& pts, int tag = 0) {
    const int n = call("formNewForms", Args());
    call("formNewFormFromIndex", Args().i(n));
    CForm* f = Form(n);
    f->nb = int(pts.size());
    for (size_t i = 0; i < pts.size(); i++) f->coords[i] = pts[i];
    f->tag = tag;
    call("formSelect", Args().i(n).i(0));
    return n;
  }
  static double Area(const CForm& f) {
    double a = 0;
    for (int i = 0; i < f.nb; i++) {
      const CVector2 &p = f.coords[i], &q = f.coords[(i + 1) % f.nb];
      a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return std::fabs(a) / 2;
  }
  static std::string Text(const CForm& f) {
    std::ostringstream o;
    o.precision(9);
    for (int i = 0; i < f.nb; i++) o << (i ? ";" : "") << f.coords[i].x + f.position.x << "," << f.coords[i].y + f.position.y;
    return o.str();
  }
  CObject3D* World(int n) { return n >= 0 && n < Scene.nbWorldObjects ? Scene.WorldObjects[n] : nullptr; }
  int worldBefore = 0;
  char savedData[sizeof ExecutablePath];
  std::string dir;
};

}  // namespace forms_test

using namespace forms_test;

TEST_F(Forms, MakersAndParameters) {
  call("formsSetRAYON", Args().i(7));
  EXPECT_EQ(call("formsGetRAYON", Args()), 7);
  call("formsReset", Args());
  EXPECT_EQ(call("formsGetDEF", Args()), 16);
  EXPECT_EQ(call("formsGetMISC", Args()), 4);
  ASSERT_EQ(call("formCreateCircle", Args()), 0);
  EXPECT_EQ(call("formGetNBForms", Args()), 1);
  EXPECT_EQ(call("formGetFormNumber", Args().i(0).i(0)), 1);
  CForm* c = Form(0);
  ASSERT_EQ(c->nb, 16);
  EXPECT_EQ(c->tag, 0);
  EXPECT_FLOAT_EQ(c->coords[0].x, 4);
  EXPECT_NEAR(c->coords[0].y, 0, 1e-6);
  EXPECT_FLOAT_EQ(c->arrayLength[5], 1);
  EXPECT_EQ(S().SelectedCF, nullptr);
  call("formTag", Args());
  EXPECT_EQ(c->tag, 0) << "no selected form";
  call("formCreateSpiral", Args());
  CForm* sp = Form(1);
  ASSERT_EQ(sp->nb, 16);
  EXPECT_EQ(sp->tag, 1);
  EXPECT_NEAR(std::hypot(sp->coords[15].x, sp->coords[15].y), 4, 1e-5);
  call("formCreateTri", Args());
  EXPECT_NEAR(Form(2)->coords[1].y, 0.3660254f * 4, 1e-6);
  call("formCreateQuad", Args());
  ASSERT_EQ(call("formSelect", Args().i(3).i(0)), 0);
  call("formSubdivise", Args());
  CForm* sub = Form(4);
  ASSERT_EQ(sub->nb, 8);
  EXPECT_EQ(sub->tag, 0);
  EXPECT_NEAR(sub->coords[0].x, -4.0f / 3, 1e-6);
  EXPECT_FLOAT_EQ(sub->coords[0].y, -4);
  EXPECT_NEAR(sub->coords[1].x, 4.0f / 3, 1e-6);
  call("formTag", Args());
  EXPECT_EQ(Form(3)->tag, 1);
  call("formTag", Args());
  EXPECT_EQ(Form(3)->tag, 0);
  call("formCreateCopy", Args());
  EXPECT_EQ(Form(5)->nb, 4);
  // Transforms of the selection.
  call("formScale", Args().f(2).f(0.5f));
  EXPECT_FLOAT_EQ(Form(3)->coords[0].x, -8);
  EXPECT_FLOAT_EQ(Form(3)->coords[0].y, -2);
  call("formRotate", Args().f(90));
  EXPECT_NEAR(Form(3)->coords[0].x, -2, 1e-5);
  EXPECT_NEAR(Form(3)->coords[0].y, 8, 1e-5);
  // Too many points for a maker: refused, no list.
  call("formsSetDEF", Args().i(5000));
  EXPECT_EQ(call("formCreateCircle", Args()), -1);
  EXPECT_EQ(call("formGetNBForms", Args()), 6);
}

TEST_F(Forms, SelectionIndexedAccessAndRefusals) {
  EXPECT_EQ(call("formSelect", Args().i(0).i(0)), 0) << "no lists";
  EXPECT_EQ(call("formNewForms", Args()), 0);
  EXPECT_EQ(call("formNewForms", Args()), 1);
  EXPECT_EQ(call("formNewFormFromIndex", Args().i(0)), 0);
  EXPECT_EQ(call("formNewFormFromIndex", Args().i(0)), 1);
  EXPECT_EQ(call("formNewFormFromIndex", Args().i(9)), -1);
  EXPECT_EQ(call("formSelect", Args().i(1).i(0)), 0) << "a list without forms";
  EXPECT_EQ(S().SelectedCF, nullptr);
  ASSERT_EQ(call("formSelect", Args().i(0).i(1)), 0);
  EXPECT_EQ(S().SelectedCF, Form(0, 1));
  EXPECT_EQ(call("formSelect", Args().i(0).i(2)), -1);
  EXPECT_EQ(call("formSelect", Args().i(7).i(0)), -1);
  EXPECT_EQ(S().SelectedCF, Form(0, 1)) << "refusals keep the selection";
  ASSERT_EQ(call("formSetNumberOfPointsFromIndex", Args().i(0).i(1).i(1)), 0);
  std::vector<float> v = {3, 4, 0};
  ASSERT_EQ(call("formSetPointFromIndex", Args().i(0).i(1).i(0).s(v.data(), 3)), 0);
  std::vector<float> out(3, -1);
  ASSERT_EQ(call("formGetPointFromIndex", Args().i(0).i(1).i(0).s(out.data(), 3)), 0);
  EXPECT_EQ(out, (std::vector<float>{3, 4, 0}));
  call("formDelPointFromIndex", Args().i(0).i(1).i(0));
  EXPECT_EQ(Form(0, 1)->nb, 1) << "a form of one point keeps it";
  EXPECT_EQ(call("formSelectedNB", Args().i(0).f(0).f(0)), 1);
  ASSERT_EQ(call("formSelectedSetLen", Args().i(0).f(2.5f)), 0);
  EXPECT_FLOAT_EQ(callf("formSelectedGetLen", Args().i(0)), 2.5f);
  call("formSetTagFormFromIndex", Args().i(0).i(1).i(1));
  EXPECT_EQ(Form(0, 1)->tag, 1);
  // Numbers outside the lists, forms and points: -1, nothing written.
  EXPECT_EQ(call("formSetNumberOfPointsFromIndex", Args().i(0).i(1).i(4097)), -1);
  EXPECT_EQ(call("formSetNumberOfPointsFromIndex", Args().i(0).i(1).i(-1)), -1);
  EXPECT_EQ(call("formSetPointFromIndex", Args().i(0).i(1).i(1).s(v.data(), 3)), -1);
  EXPECT_EQ(call("formGetPointFromIndex", Args().i(0).i(5).i(0).s(out.data(), 3)), -1);
  EXPECT_EQ(call("formSelectedGetPoint", Args().i(1).s(out.data(), 3)), -1);
  EXPECT_EQ(call("formSelectedSetPoint", Args().i(-1).f(0).f(0)), -1);
  EXPECT_EQ(call("formSelectedSetLen", Args().i(4096).f(1)), -1);
  EXPECT_FLOAT_EQ(callf("formSelectedGetLen", Args().i(9)), -1);
  EXPECT_EQ(call("formOldNB", Args().i(0).f(0).f(0)), -1) << "no old form";
  EXPECT_EQ(call("formGetFormNumber", Args().i(3).i(0)), -1);
  EXPECT_EQ(Form(0, 1)->nb, 1);
  // Deleting: past the last nothing, -1 the first; a deleted selection is cleared.
  call("formDelete", Args().i(5));
  EXPECT_EQ(call("formGetNBForms", Args()), 2);
  call("formDelete", Args().i(-1));
  EXPECT_EQ(call("formGetNBForms", Args()), 1);
  EXPECT_EQ(S().SelectedCF, nullptr);
  EXPECT_EQ(call("formSelectedNB", Args().i(0).f(0).f(0)), -1);
}

TEST_F(Forms, ImageNamesAndLongForms) {
  std::string name(4095, 'a');
  EXPECT_EQ(call("setFormImageFile", Args().t(name.c_str())), 0);
  std::string tooLong(4096, 'b');
  EXPECT_EQ(call("setFormImageFile", Args().t(tooLong.c_str())), -1);
  EXPECT_EQ(std::strlen(S().str_image_filename), 4095u);
  char small[8] = {};
  EXPECT_EQ(call("getFormImageFile", Args().t(small, sizeof small)), 0);
  EXPECT_STREQ(small, "aaaaaaa") << "cut at the string's size";
  // Reversal works on any length; points past 4096 are refused.
  std::vector<CVector2> many;
  for (int i = 0; i < 4096; i++) many.push_back({float(i), 0});
  Make(many, 1);
  call("formInvert", Args());
  EXPECT_FLOAT_EQ(S().SelectedCF->coords[0].x, 4095);
  EXPECT_FLOAT_EQ(S().SelectedCF->coords[4095].x, 0);
  EXPECT_EQ(call("formsEditAdd", Args().f(1).f(1)), -1);
  EXPECT_EQ(S().SelectedCF->nb, 4096);
}

TEST_F(Forms, BooleansAgainstShapely) {
  const int a = Make({{-4, -4}, {4, -4}, {4, 4}, {-4, 4}});
  const int b = Make({{-1, -2}, {7, -2}, {7, 6}, {-1, 6}});
  // Sel is b, Old is a.
  ASSERT_EQ(call("formSelect", Args().i(a).i(0)), 0);
  ASSERT_EQ(call("formSelect", Args().i(b).i(0)), 0);
  ASSERT_EQ(call("formsMerge", Args()), 0);
  ASSERT_EQ(call("formsSubtract", Args()), 0);
  ASSERT_EQ(call("formGetNBForms", Args()), 4);
  const double merged = Area(*Form(2)), subtracted = Area(*Form(3));
  EXPECT_NEAR(merged, 64 + 64 - 5 * 6, 1e-3);
  ASSERT_EQ(call("formsAdd", Args()), 0);
  EXPECT_EQ(Form(4)->nb, 8) << "the points of both, nothing to simplify";
  // The same form twice: nothing combined.
  call("formSelect", Args().i(b).i(0));
  EXPECT_EQ(call("formsMerge", Args()), 0);
  EXPECT_EQ(call("formGetNBForms", Args()), 5);
  if (!shape_check::Available()) QOR_SKIP_OR_FAIL("shapely is not installed for /usr/bin/python3");
  const std::string A = Text(*Form(a)), B = Text(*Form(b));
  const double u = std::stod(shape_check::PeerOutput("area union '" + B + "' '" + A + "'"));
  const double d = std::stod(shape_check::PeerOutput("area difference '" + B + "' '" + A + "'"));
  EXPECT_NEAR(merged / u, 1, 1e-4);
  EXPECT_NEAR(subtracted / d, 1, 1e-4);
  // A circle minus a rotated square.
  call("formsReset", Args());
  call("formCreateCircle", Args());
  call("formCreateQuad", Args());
  call("formSelect", Args().i(1).i(0));
  call("formScale", Args().f(0.5f).f(0.5f));
  call("formRotate", Args().f(30));
  // Moved so that each pokes out of the other: one contour each way.
  for (int i = 0; i < 4; i++) Form(1)->coords[i] = {Form(1)->coords[i].x + 3, Form(1)->coords[i].y + 1};
  call("formSelect", Args().i(0).i(0));
  ASSERT_EQ(call("formsSubtract", Args()), 0);
  ASSERT_EQ(call("formsMerge", Args()), 0);
  const std::string circle = Text(*Form(0)), square = Text(*Form(1));
  EXPECT_NEAR(Area(*Form(2)) / std::stod(shape_check::PeerOutput("area difference '" + circle + "' '" + square + "'")), 1, 1e-4);
  EXPECT_NEAR(Area(*Form(3)) / std::stod(shape_check::PeerOutput("area union '" + circle + "' '" + square + "'")), 1, 1e-4);
}

TEST_F(Forms, TheFormsFile) {
  const std::string file = dir + "/forms.dat";
  ASSERT_EQ(call("formsBackup", Args()), 0);
  EXPECT_EQ(shape_check::ReadBytes(file).size(), 1028u);
  call("formsSetRAYON", Args().i(4));
  call("formCreateQuad", Args());
  ASSERT_EQ(call("formsBackup", Args()), 0);
  const std::vector<uint8_t> bytes = shape_check::ReadBytes(file);
  ASSERT_EQ(bytes.size(), 1104u);
  EXPECT_EQ(bytes[1032], 0);
  EXPECT_EQ(bytes[1036], 4);
  EXPECT_FALSE(qor_test::run("test -e " + file + ".tmp")) << "the temporary file is renamed";
  // An open polyline with its lengths, restored twice: the lists double.
  call("formsReset", Args());
  Make({{0, 0}, {1, 2}, {3, 1}}, 1);
  S().SelectedCF->arrayLength[1] = 0.25f;
  S().SelectedCF->position = {5, -6};
  call("setFormImageFile", Args().t("skin.png"));
  ASSERT_EQ(call("formsBackup", Args()), 0);
  call("formsReset", Args());
  call("setFormImageFile", Args().t("other"));
  ASSERT_EQ(call("formsRestore", Args()), 0);
  ASSERT_EQ(call("formsRestore", Args()), 0);
  EXPECT_EQ(call("formGetNBForms", Args()), 2);
  EXPECT_STREQ(S().str_image_filename, "skin.png");
  CForm* f = Form(1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->tag, 1);
  EXPECT_EQ(f->nb, 3);
  EXPECT_FLOAT_EQ(f->arrayLength[1], 0.25f);
  EXPECT_FLOAT_EQ(f->coords[2].x, 3);
  EXPECT_FLOAT_EQ(f->position.y, -6);
  EXPECT_EQ(S().SelectedCF, nullptr) << "the selection does not change";
  // A file that announces more than it holds: refused, the lists unchanged.
  std::vector<uint8_t> bad = shape_check::ReadBytes(file);
  bad.resize(bad.size() - 4);
  ASSERT_TRUE(shape_check::WriteBytes(file, bad));
  EXPECT_EQ(call("formsRestore", Args()), -1);
  EXPECT_EQ(call("formGetNBForms", Args()), 2);
  bad.resize(1028);
  const int32_t huge = 4097;
  bad.insert(bad.end(), {1, 0, 0, 0});
  bad.insert(bad.end(), {0, 0, 0, 0});
  bad.insert(bad.end(), reinterpret_cast<const uint8_t*>(&huge), reinterpret_cast<const uint8_t*>(&huge) + 4);
  bad.resize(bad.size() + 16 + 12 * 4097);
  std::memcpy(bad.data() + 1024, "\1\0\0\0", 4);
  ASSERT_TRUE(shape_check::WriteBytes(file, bad));
  EXPECT_EQ(call("formsRestore", Args()), -1) << "a form of 4097 points";
  EXPECT_EQ(call("formGetNBForms", Args()), 2);
  // No file: 0, nothing changed.
  qor_test::run("rm -f " + file);
  EXPECT_EQ(call("formsRestore", Args()), 0);
  EXPECT_EQ(call("formGetNBForms", Args()), 2);
}

TEST_F(Forms, SweepsCountsAndProfiles) {
  EXPECT_EQ(call("formsUploadObjectRev", Args()), -1) << "no forms";
  EXPECT_EQ(Scene.nbWorldObjects, worldBefore);
  // Path (open, 3 points along x), then the section (closed square of side 2).
  Make({{0, 0}, {5, 0}, {10, 0}}, 1);
  CForm* path = S().SelectedCF;
  path->arrayLength[1] = 2;
  Make({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  ASSERT_EQ(S().OldCF, path);
  const int n = call("formsUploadObjectRev", Args());
  ASSERT_EQ(n, worldBefore);
  CObject3D* o = World(n);
  EXPECT_EQ(o->nFaces, 16 + 2 + 2);
  EXPECT_EQ(o->nVertices, 12 + 4 + 4);
  EXPECT_EQ(o->Modified, 1);
  // Rings at height 0 scaled by the lengths alone: the middle ring twice as big.
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(std::fabs(o->Vertices[4 + i].Stok.y), 2, 1e-5) << i;
    EXPECT_NEAR(std::fabs(o->Vertices[i].Stok.y), 1, 1e-5) << i;
    EXPECT_NEAR(o->Vertices[4 + i].Stok.x, 5, 1e-5);
  }
  // The same path closed: 24 side triangles, no caps.
  path->tag = 0;
  const int closed = call("formsUploadObjectRev", Args());
  ASSERT_GE(closed, 0);
  EXPECT_EQ(World(closed)->nFaces, 24);
  EXPECT_EQ(World(closed)->nVertices, 12);
  // A straight open path of length 10 with lengths 1: a closed prism of
  // volume 4 x 10.
  path->tag = 1;
  path->arrayLength[1] = 1;
  const int straight = call("formsUploadObjectRev", Args());
  const shape_check::Solid s = shape_check::Cgal(*World(straight));
  EXPECT_TRUE(s.closed);
  EXPECT_TRUE(s.valid);
  EXPECT_NEAR(std::fabs(s.volume), 40, 40e-5);
  // Heights from the profile: HEIGHTS[i] = i lifts path point h by h*63/n.
  for (int i = 0; i < FORM_PROFILE_SIZE; i++) S().HEIGHTS[i] = float(i);
  const int lifted = call("formsUploadObjectRev", Args());
  EXPECT_NEAR(World(lifted)->Vertices[8].Stok.y + World(lifted)->Vertices[10].Stok.y, 2 * 2 * 63.0f / 3, 1e-3);
  // Refusals: a lookup past the 64 entries, a short path, a short section.
  S().PERIOD = 3.02f;  // path point 1 at 63.42: its partner would be entry 64
  EXPECT_EQ(call("formsUploadObjectRev", Args()), -1);
  S().PERIOD = 1;
  path->nb = 1;
  EXPECT_EQ(call("formsUploadObjectRev", Args()), -1);
  path->nb = 3;
  S().SelectedCF->nb = 2;
  EXPECT_EQ(call("formsUploadObjectRev", Args()), -1);
  // More than 150,000 vertices.
  S().SelectedCF->nb = 4096;
  path->nb = 40;
  for (int i = 0; i < 40; i++) path->coords[i] = {float(i), 0};
  const int before = Scene.nbWorldObjects;
  EXPECT_EQ(call("formsUploadObjectRev", Args()), -1);
  EXPECT_EQ(Scene.nbWorldObjects, before);
}

TEST_F(Forms, ExtrusionsAreClosedPrisms) {
  EXPECT_EQ(call("formsUploadObjectExtrude", Args()), -1) << "no selected form";
  EXPECT_EQ(call("formsUploadObjectExtrudeAll", Args()), -1) << "no lists";
  EXPECT_EQ(call("formsUploadShape", Args()), 0);
  call("formCreateQuad", Args());
  call("formSelect", Args().i(0).i(0));
  const int n = call("formsUploadObjectExtrude", Args());
  ASSERT_GE(n, 0);
  CObject3D* o = World(n);
  EXPECT_EQ(o->nVertices, 4 + 4 + 8) << "side faces share no vertex with the caps";
  EXPECT_EQ(o->nFaces, 2 + 2 + 8);
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < o->nVertices; i++) lo = std::fmin(lo, o->Vertices[i].Stok.y), hi = std::fmax(hi, o->Vertices[i].Stok.y);
  EXPECT_FLOAT_EQ(lo, -1);
  EXPECT_FLOAT_EQ(hi, 1);
  const shape_check::Solid box = shape_check::Cgal(*o);
  EXPECT_TRUE(box.closed);
  EXPECT_TRUE(box.valid);
  EXPECT_NEAR(std::fabs(box.volume), 64 * 2, 128e-5);
  // A concave form, and all forms at their positions in one mesh.
  Make({{0, 0}, {6, 0}, {6, 6}, {3, 2}, {0, 6}});
  S().SelectedCF->position = {20, 0};
  Form(0)->position = {-10, 5};
  const int all = call("formsUploadObjectExtrudeAll", Args());
  ASSERT_GE(all, 0);
  const shape_check::Solid both = shape_check::Cgal(*World(all));
  EXPECT_TRUE(both.closed);
  EXPECT_TRUE(both.valid);
  const double concave = Area(*S().SelectedCF);
  EXPECT_NEAR(std::fabs(both.volume), (64 + concave) * 2, (64 + concave) * 2e-5);
  float minX = 1e9f;
  for (int i = 0; i < World(all)->nVertices; i++) minX = std::fmin(minX, World(all)->Vertices[i].Stok.x);
  EXPECT_FLOAT_EQ(minX, -14) << "the square moved by its position";
  if (shape_check::Available()) {
    std::ostringstream pts;
    for (int i = 0; i < 5; i++) pts << (i ? ";" : "") << S().SelectedCF->coords[i].x << "," << S().SelectedCF->coords[i].y;
    const double peer = std::stod(shape_check::PeerOutput("area union '" + pts.str() + "' '" + pts.str() + "'"));
    EXPECT_NEAR(concave / peer, 1, 1e-5);
  }
  // A cap that does not triangulate (points on one line): refused.
  Make({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  const int count = Scene.nbWorldObjects;
  EXPECT_EQ(call("formsUploadObjectExtrude", Args()), -1);
  Make({{0, 0}, {4, 4}, {4, 0}, {0, 4}});  // crossing itself
  EXPECT_EQ(call("formsUploadObjectExtrude", Args()), -1);
  EXPECT_EQ(Scene.nbWorldObjects, count);
  Make({{-4, -4}, {-4, 4}, {4, 4}, {4, -4}});  // clockwise
  const int cw = call("formsUploadObjectExtrude", Args());
  ASSERT_GE(cw, 0);
  EXPECT_TRUE(shape_check::Cgal(*World(cw)).closed);
}
