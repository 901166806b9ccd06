// The toolbox's tests run the edit command language's words with the
// toolbox's operations handed to it, as the built-ins' installation does
// in the player.
#include <gtest/gtest.h>

#include "scene/builtins/toolbox/toolbox.h"

namespace {

class ToolboxInstalled : public ::testing::Environment {
 public:
  void SetUp() override { EditToolboxInstall(); }
};

const ::testing::Environment* const kInstalled = ::testing::AddGlobalTestEnvironment(new ToolboxInstalled);

}  // namespace
