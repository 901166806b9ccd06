// The form editor driven by its input: outlines drawn and closed by
// clicks, forms picked and dragged, lengths changed by the arrow keys (the
// keys consumed), and the rows that need a selected form or a point in it.
#include <gtest/gtest.h>

#include <cmath>

#include "render/api/api.h"
#include "scene/builtins/shapes/form_store.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"

namespace form_editor_test {

using builtin_test::Args;
using builtin_test::call;

class Editor : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    call("formsReset", Args());
    saved = FORM_EDITOR_INPUT;
    FORM_EDITOR_INPUT = {button, &x, &y, keys};
    savedX = RENDERX, savedY = RENDERY;
    RENDERX = 640, RENDERY = 480;
    Render.SetProjectionFov(60.0f);
    CMatrix id;
    id.Id();
    Render.LoadViewMatrix(id);
  }
  void TearDown() override {
    call("formsReset", Args());
    FORM_EDITOR_INPUT = saved;
    RENDERX = savedX, RENDERY = savedY;
  }
  // One editing frame with the mouse at (mx, my), the button pressed or not.
  void Frame(int mx, int my, bool pressed) {
    x = mx, y = my;
    button[0] = pressed ? 1 : 0;
    call("formShaperEdit", Args());
  }
  static FormState& S() { return ::Forms(); }
  int button[2] = {0, 0};
  int x = 0, y = 0;
  int keys[512] = {};
  FormEditorInput saved;
  int savedX = 0, savedY = 0;
};

}  // namespace form_editor_test

using namespace form_editor_test;

TEST_F(Editor, DrawingAnOutlineAndClosingIt) {
  call("formStartEdit", Args());
  CForm* f = S().SelectedCF;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(S().EDIT_FORM, 1);
  Frame(300, 200, true);
  EXPECT_EQ(f->nb, 1);
  EXPECT_EQ(button[0], 0) << "the click is consumed";
  Frame(400, 200, true);
  // With two points a click on the first adds a third.
  Frame(300, 200, true);
  EXPECT_EQ(f->nb, 3);
  Frame(350, 300, true);
  EXPECT_EQ(f->nb, 4);
  Frame(300, 200, true);
  EXPECT_EQ(f->nb, 4) << "a click on the first point closes";
  EXPECT_EQ(S().EDIT_FORM, 0);
  EXPECT_EQ(f->tag, 0);
  EXPECT_EQ(button[0], 1) << "the closing click is not consumed";
  // formEndEdit only while editing.
  call("formEndEdit", Args());
  EXPECT_EQ(f->tag, 0);
  call("formStartEdit", Args());
  call("formsEditAdd", Args().f(1).f(2));
  call("formEndEdit", Args());
  EXPECT_EQ(S().SelectedCF->tag, 1);
  EXPECT_EQ(S().SelectedCF->nb, 1);
  EXPECT_EQ(S().OldCF, f);
  call("formClear", Args());
  EXPECT_EQ(S().SelectedCF->nb, 0);
}

TEST_F(Editor, PickingAndDragging) {
  // No forms at all: nothing picked, still moving; the drag does nothing.
  Frame(320, 240, true);
  EXPECT_EQ(S().selected_vertex, -1);
  EXPECT_EQ(S().FORM_MOVING, 1);
  Frame(330, 250, true);
  Frame(330, 250, false);
  EXPECT_EQ(S().FORM_MOVING, 0);
  // A square; a press near its point 2 picks it and the drag moves the form.
  call("formCreateQuad", Args());
  // formGetCloser leaves the mouse position picked on the render size.
  x = 320, y = 240;
  call("formGetCloser", Args());
  const CVector2 where = S().Pointed;
  CForm* q = S().form(0, 0);
  q->coords[2] = where;
  S().SelectedCF = nullptr;
  Frame(320, 240, true);
  EXPECT_EQ(S().SelectedCF, q);
  EXPECT_EQ(S().selected_vertex, 2);
  EXPECT_EQ(S().SELECTED_CLF, 0);
  EXPECT_EQ(call("formGetVertex", Args()), 2);
  Frame(360, 260, true);
  // The picked point follows the mouse.
  std::vector<float> coo(3);
  call("formGetCoo", Args().s(coo.data(), 3));
  EXPECT_NE(S().Pointed.x, where.x);
  EXPECT_NEAR(q->coords[2].x + coo[0], S().Pointed.x, 1e-4);
  EXPECT_NEAR(q->coords[2].y + coo[1], S().Pointed.y, 1e-4);
  Frame(360, 260, false);
  EXPECT_EQ(S().FORM_MOVING, 0);
  EXPECT_EQ(call("formGetCloser", Args()), 2);
}

TEST_F(Editor, ArrowsChangeLengthsWithinTheirBounds) {
  call("formCreateQuad", Args());
  call("formSelect", Args().i(0).i(0));
  x = 100, y = 100;
  call("formGetCloser", Args());
  S().SelectedCF->coords[1] = S().Pointed;
  call("formToggleEditNormals", Args().i(1));
  Frame(100, 100, true);
  EXPECT_EQ(S().SelectedNormal, 1);
  EXPECT_EQ(button[0], 0);
  for (int i = 0; i < 60; i++) {
    keys[FORM_KEY_UP] = 1;
    Frame(100, 100, false);
    EXPECT_EQ(keys[FORM_KEY_UP], 0) << "consumed";
  }
  EXPECT_FLOAT_EQ(S().SelectedCF->arrayLength[1], 5);
  for (int i = 0; i < 60; i++) {
    keys[FORM_KEY_DOWN] = 1;
    Frame(100, 100, false);
  }
  EXPECT_FLOAT_EQ(S().SelectedCF->arrayLength[1], 0);
  // A point number outside the form: the key is read, nothing moves.
  S().SelectedNormal = 9;
  keys[FORM_KEY_UP] = 1;
  Frame(100, 100, false);
  EXPECT_EQ(keys[FORM_KEY_UP], 0);
  for (int i = 0; i < 4; i++) EXPECT_LE(S().SelectedCF->arrayLength[i], 1.0f);
  // No input table at all: nothing read.
  FORM_EDITOR_INPUT = {};
  EXPECT_EQ(call("formShaperEdit", Args()), 0);
}

TEST_F(Editor, RowsThatNeedASelection) {
  EXPECT_EQ(call("formTranslateVertex", Args().i(0).f(1).f(1)), 0);
  std::vector<float> v(3, 7);
  EXPECT_EQ(call("formGetCoo", Args().s(v.data(), 3)), 0);
  EXPECT_EQ(v[0], 7) << "nothing selected: nothing written";
  EXPECT_EQ(call("formsEditAdd", Args().f(1).f(1)), 0);
  EXPECT_EQ(call("formsDraw", Args().i(0)), -1) << "no lists";
  EXPECT_EQ(call("formDraw", Args().i(0).i(0)), -1);
  call("formCreateQuad", Args());
  call("formSelect", Args().i(0).i(0));
  call("formTranslateVertex", Args().i(0).f(1).f(2));
  EXPECT_FLOAT_EQ(S().SelectedCF->coords[0].x, -3);
  EXPECT_FLOAT_EQ(S().SelectedCF->coords[0].y, -2);
  call("formTranslateVertex", Args().i(4).f(1).f(2));
  call("formTranslateVertex", Args().i(-1).f(1).f(2));
  EXPECT_FLOAT_EQ(S().SelectedCF->coords[3].x, -4) << "points outside the form: nothing moved";
  call("formsSetView", Args().f(1).f(2).f(20));
  EXPECT_FLOAT_EQ(S().Zoom, 20);
  call("formsReset", Args());
  EXPECT_FLOAT_EQ(S().Zoom, 12);
  EXPECT_FLOAT_EQ(S().decalx, 0);
  call("formsDrawNormals", Args().i(0));
  call("formsDrawPoints", Args().i(0));
  call("formsDrawCrosses", Args().i(0));
  EXPECT_EQ(S().DRAWNORMALSFORMS + S().DRAWPOINTSFORMS + S().DRAWPOINTSFORMS2, 0);
  S().DRAWNORMALSFORMS = S().DRAWPOINTSFORMS = S().DRAWPOINTSFORMS2 = 1;
}
