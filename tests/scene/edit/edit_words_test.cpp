// The word table of the edit command language against the interpreter: each
// command word the interpreter's units test is listed, and the interpreter
// takes every command the table lists (docs/edit-commands.md is written
// from it).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "scene/edit/edit_command_words.h"
#include "scene/edit/edit_words.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/current_object.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/support.h"

namespace edit_words_test {
namespace {

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::set<std::string> listed_words() {
  std::set<std::string> out;
  for (int i = 0; i < EDIT_WORDS_COUNT; i++)
    if (!EDIT_WORDS[i].group)
      for (const std::string& w : split(EDIT_WORDS[i].words)) out.insert(w);
  return out;
}

// The word-1 literals of the interpreter's units: is(1, "WORD"), and the
// texts of an array that a word-1 test indexes (is(1, names[k])).
std::set<std::string> tested_words(const std::string& source) {
  std::set<std::string> out;
  static const std::regex literal(R"re(\bis\(\s*1\s*,\s*"([^"]*)"\s*\))re");
  for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it) out.insert((*it)[1]);
  static const std::regex indexed(R"re(\bis\(\s*1\s*,\s*([A-Za-z_]\w*)\s*\[)re");
  for (std::sregex_iterator it(source.begin(), source.end(), indexed), end; it != end; ++it) {
    const std::regex array("\\b" + (*it)[1].str() + R"re(\s*\[\s*\w*\s*\]\s*=\s*\{([^}]*)\})re");
    std::smatch body;
    if (!std::regex_search(source, body, array)) continue;
    static const std::regex text(R"re("([^"]*)")re");
    const std::string b = body[1];
    for (std::sregex_iterator t(b.begin(), b.end(), text), end; t != end; ++t) out.insert((*t)[1]);
  }
  return out;
}

TEST(EditWords, EveryWordTheInterpreterTestsIsListed) {
  const std::string files = qor_test::run_output("grep -rlE 'EditCall' '" + std::string(QOR_SOURCE_DIR) +
                                                 "/scene' --include='*.cpp'");
  const std::set<std::string> listed = listed_words();
  int units = 0;
  for (const std::string& path : split(files)) {
    units++;
    for (const std::string& w : tested_words(qor_test::read_text(path)))
      EXPECT_TRUE(listed.count(w)) << w << " (" << path << ") is not in edit_command_words.inc";
  }
  EXPECT_GT(units, 20);
}

// What the log said of a word no command took, or of an operation not in
// the build, while a test ran.
std::vector<std::string> told;
void keep_told(const char*, qor::LogLevel, const char* text) {
  const std::string t = text;
  const std::string lead = "edit command not available yet: ";
  if (t.rfind(lead, 0) == 0) told.push_back(t.substr(lead.size()));
  for (const char* untaken : {" is no edit command", " is a numbered key with no command of its own"})
    if (t.find(untaken) != std::string::npos) told.push_back(t);
}

// The listed form of each word: the backquoted words that start with it.
std::string line_of(const EditWordEntry& e, const std::string& word) {
  const std::string command = e.command;
  for (size_t at = command.find('`'); at != std::string::npos; at = command.find('`', at + 1)) {
    const size_t end = command.find('`', at + 1);
    if (end == std::string::npos) break;
    const std::string run = command.substr(at + 1, end - at - 1);
    if (run == word || run.rfind(word + " ", 0) == 0) return run;
    at = end;
  }
  return word;
}

// The interpreter's settings the listed commands change, put back at the
// end; the banks the commands filled are emptied.
struct KeptSettings {
  GenerationParams generation = PGActif;
  float scaling[4] = {SCALING_FACTOR, SCALING_FACTORX, SCALING_FACTORY, SCALING_FACTORZ};
  int32_t ghost = GHOST_MANIA, fullbool = FULLBOOL_MANIA, group = CurrentSceneGroup;
  int32_t lamps = TOGGLE_AMPOULES, light = SelectedLight, bank = BANK_OBJ_NUMBER;
  CObject3D* banks[OBJECT_BANKS];
  KeptSettings() { std::copy(std::begin(Bank_Object), std::end(Bank_Object), banks); }
  ~KeptSettings() {
    PGActif = generation;
    SCALING_FACTOR = scaling[0], SCALING_FACTORX = scaling[1], SCALING_FACTORY = scaling[2], SCALING_FACTORZ = scaling[3];
    GHOST_MANIA = ghost, FULLBOOL_MANIA = fullbool, CurrentSceneGroup = group;
    TOGGLE_AMPOULES = lamps, SelectedLight = light, BANK_OBJ_NUMBER = bank;
    // A bank a command filled is emptied (one it replaced was released by
    // the command).
    for (int k = 0; k < OBJECT_BANKS; k++)
      if (Bank_Object[k] != banks[k]) edit_words::Release(Bank_Object[k]);
  }
};

using EditWordsTaken = edit_test::FacedScene;

// Each listed command, as the table writes it and without arguments, on
// the small scene set up afresh with every mode off: no line is refused as
// no command or left as "not available yet", and none crashes on its
// missing arguments.
TEST_F(EditWordsTaken, TheInterpreterTakesEveryListedCommand) {
  told.clear();
  qor::ScopedLogSink sink(keep_told);
  const KeptSettings kept;
  // The toolbox's words (generators, impostors, grass, feathers) reach the
  // interpreter through the hooks the built-ins' start-up fills.
  edit_test::HookKeeper hooks;
  hooks.keep(edit_ops::GeneratorCommands);
  hooks.keep(edit_ops::CreateImpostors);
  hooks.keep(edit_ops::CreateGrass);
  hooks.keep(edit_ops::CreatePlumes);
  hooks.keep(edit_ops::WorldObjectRemoved);
  hooks.keep(edit_ops::AddedObjectRemoved);
  EditToolboxInstall();
  std::set<std::string> tried;
  for (int i = 0; i < EDIT_WORDS_COUNT; i++) {
    const EditWordEntry& e = EDIT_WORDS[i];
    if (e.group) continue;
    for (const std::string& w : split(e.words)) {
      const std::string line = line_of(e, w);
      if (!tried.insert(line).second) continue;
      TearDown();
      SetUp();
      const int taken = run(line.c_str());
      // The table's "ends" is a line taken (1); "continues" one that runs on
      // and ends not recognised (0).
      const std::string after = e.after;
      if (after == "ends") {
        EXPECT_EQ(taken, 1) << line;
      } else if (after == "continues") {
        EXPECT_EQ(taken, 0) << line;
      }
    }
  }
  EXPECT_GT(tried.size(), 250u);
  for (const std::string& w : told) ADD_FAILURE() << w << ": listed, but no command took it";
}

}  // namespace
}  // namespace edit_words_test
