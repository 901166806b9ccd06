#include "player/cmdline.h"

#include <cstring>

#include "foundation/paths.h"
#include "foundation/whole_number.h"
#include "scene/scene_run.h"
#include "script/compiler/fault.h"

PlayerOptions PlayerCommandLine;

const char PLAYER_USAGE[] =
    "usage: QORPlayer [SCENE.qor] [--headless] [--frames N] [--screenshot FILE] [--seed N] [--video-cache MB]\n"
    "                 [--help] [--version]\n"
    "\n"
    "Plays a scene package; without SCENE.qor, the one that data/player.conf names.\n"
    "\n"
    "  --headless         draw without a window, a sixtieth of a second per frame,\n"
    "                     with a fixed seed: frame N is the same on every run\n"
    "  --frames N         end after N frames (1 to 1000000)\n"
    "  --screenshot FILE  write the last frame drawn as a PNG picture\n"
    "  --seed N           seed of the random built-ins (0 to 4294967295; --headless: 0)\n"
    "  --video-cache MB   the memory video textures keep decoded frames in, all videos\n"
    "                     together (16 to 65536 MB; 256 by default)\n"
    "  --help             print this text\n"
    "  --version          print the version and the commit the player was built from\n"
    "\n"
    "Exit status: 0 done; 1 the scene or the configuration cannot be read or used,\n"
    "or the screenshot cannot be written (checked before the scene plays), with\n"
    "the system's reason; 2 a bad command line; with --headless also 3 when the\n"
    "scene's script does not compile and 4 after a run-time fault of the script;\n"
    "130 and 143 after SIGINT and SIGTERM.\n";

namespace {

constexpr long kMaxFrames = 1000000;

std::string absolute(const char* path, const char* cwd) {
  if (path[0] == '/' || !cwd || !*cwd) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

bool ParsePlayerOptions(int argc, const char* const* argv, const char* cwd, PlayerOptions& out, std::string& why) {
  out = PlayerOptions{};
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    uint64_t n = 0;
    if (std::strcmp(a, "--help") == 0) {
      out.help = true;
    } else if (std::strcmp(a, "--version") == 0) {
      out.version = true;
    } else if (std::strcmp(a, "--headless") == 0) {
      out.headless = true;
    } else if (std::strcmp(a, "--frames") == 0) {
      if (!qor::whole_number(value, 1, kMaxFrames, n)) {
        why = "--frames needs a whole number from 1 to 1000000";
        return false;
      }
      out.frames = int(n);
      i++;
    } else if (std::strcmp(a, "--seed") == 0) {
      if (!qor::whole_number(value, 0, 0xFFFFFFFFull, n)) {
        why = "--seed needs a whole number from 0 to 4294967295";
        return false;
      }
      out.seeded = true;
      out.seed = unsigned(n);
      i++;
    } else if (std::strcmp(a, "--video-cache") == 0) {
      if (!qor::whole_number(value, 16, 65536, n)) {
        why = "--video-cache needs a whole number of megabytes from 16 to 65536";
        return false;
      }
      out.video_cache_mb = int(n);
      i++;
    } else if (std::strcmp(a, "--screenshot") == 0) {
      if (!value || !*value) {
        why = "--screenshot needs a file name";
        return false;
      }
      out.screenshot = absolute(value, cwd);
      i++;
    } else if (a[0] == '-') {
      why = std::string("unknown option ") + a;
      return false;
    } else if (!out.scene.empty()) {
      why = std::string("one scene at most: ") + a;
      return false;
    } else {
      out.scene = absolute(a, cwd);
    }
  }
  return true;
}

bool CheckPlayerFiles(const PlayerOptions& options, std::string& why) {
  std::string reason;
  if (!options.scene.empty() && !qor::path_readable(options.scene.c_str(), &reason)) {
    why = "cannot read " + options.scene + ": " + reason;
    return false;
  }
  if (!options.screenshot.empty() && !qor::path_writable(options.screenshot.c_str(), &reason)) {
    why = "cannot write " + options.screenshot + ": " + reason;
    return false;
  }
  return true;
}

int HeadlessScriptStatus() {
  if (SCRIPT_RUNTIME_ERROR.load()) return 4;
  if (Text_script_anim && *Text_script_anim && !AnimProg) return 3;
  return 0;
}
