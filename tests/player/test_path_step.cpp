// The editing language's step words in the path mode: the player installs
// its path tool as the interpreter's hook, so "TNEGX" moves the selected
// path keys exactly as the tool called directly does, and the click that
// gave the command is dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/events.h"
#include "player/prog.h"
#include "player/render.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"

namespace {

std::vector<CVector> keys() {
  std::vector<CVector> out;
  for (int k = 0; k <= 3; k++) out.push_back(Anim.CAMERA[k]), out.push_back(Anim.TARGET[k]);
  return out;
}

void reset_keys() {
  for (int k = 0; k <= 3; k++) Anim.CAMERA[k] = Anim.TARGET[k] = CVector{float(k), 1, 2};
}

TEST(PathStep, StepWordsMoveTheKeysAsThePathToolDoes) {
  PlayerEditorToolsInstall();
  Anim.FreeTracks();
  ASSERT_TRUE(ANIM_SetNbFrames(Anim, 3, Scene));
  std::memset(tag_anim_camera, 0, sizeof tag_anim_camera);
  std::memset(tag_anim_target, 0, sizeof tag_anim_target);
  tag_anim_camera[1] = tag_anim_target[3] = 1;
  TabKeys[KEY_SPACE] = 0;
  const char* const words[] = {"TPOSX", "TNEGX", "TPOSY", "TNEGY", "TPOSZ", "TNEGZ"};
  for (int code = 0; code < 6; code++) {
    reset_keys();
    DoACTPaths(code, 0);
    const std::vector<CVector> want = keys();
    reset_keys();
    TOGGLE_SELECTPATHS = 1;
    Bouton[0] = Bouton[1] = 1;
    std::string line = words[code];
    EXPECT_EQ(script_command(line.data(), &Scene), 1) << line;
    TOGGLE_SELECTPATHS = 0;
    EXPECT_EQ(Bouton[0] + Bouton[1], 0) << line;
    const std::vector<CVector> got = keys();
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].x, want[i].x) << line << " key " << i;
      EXPECT_EQ(got[i].y, want[i].y) << line << " key " << i;
      EXPECT_EQ(got[i].z, want[i].z) << line << " key " << i;
    }
    EXPECT_NE(got[2].x + got[2].y + got[2].z, 1.0f + 1 + 2) << line << ": the selected camera key moved";
  }
  tag_anim_camera[1] = tag_anim_target[3] = 0;
  ANIM_SetNbFrames(Anim, 0, Scene);
}

}  // namespace
