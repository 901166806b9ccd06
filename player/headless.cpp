// QORHeadless: the player's own start-up and frames on SDL's offscreen
// driver, for checks without a display. It runs from the bundle like the
// player (the configuration, package and splash of Contents/Resources),
// draws a given number of frames with a fixed frame time of one sixtieth
// of a second, and writes the last frame (and, when asked, the first and
// the frames numbered N) as PNG pictures with the engine's writer. With
// --load-frames DIR every progress picture drawn while the scene loads is
// also written, as DIR/load-NNN.png, in the order drawn. With --size WxH
// the window is W x H pixels instead of the share of the offscreen display
// a window gets (921 x 652). With --conf FILE the configuration is FILE
// instead of the bundle's data/player.conf (its lines read as that file's
// are, against Contents/Resources).
//
//   QORHeadless [--load-frames DIR] [--size WxH] [--conf FILE] FRAMES LAST.png [FIRST.png [N NTH.png]...]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "formats/png.h"
#include "foundation/whole_number.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "platform/linux/renderer.h"
#include "player/background.h"
#include "player/prog.h"
#include "scene/scene_run.h"
#include "script/runtime/script_globals.h"

namespace {

constexpr int MAX_FRAMES = 100000;
constexpr int MAX_SIDE = 8192;
constexpr float FIXED_FRAME_TIME = 1.0f;  // sixtieths of a second

int frames_wanted = 0;
// The frames asked for by number, with the picture each goes to.
std::vector<std::pair<int, std::string>> nth_frames;
std::string last_path, first_path, load_frames_dir, conf_path;
int load_frames_written = 0;

// A path given on the command line, made absolute before the start-up
// moves the working directory into the bundle.
std::string absolute(const char* path) {
  if (path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// The drawable as the last frame left it, written as an RGB picture.
bool write_frame(const std::string& path) {
  uint8_t* rgba = MTLGetRawScreen();
  if (!rgba) return false;
  IMAGE_DATAS img;
  img.data = rgba;
  img.width = MTLGetScreenX();
  img.height = MTLGetScreenY();
  bool ok = img.width > 0 && img.height > 0 && SAVE_PNG(path.c_str(), &img, 0) == 0;
  free(rgba);
  if (!ok) fprintf(stderr, "QORHeadless: cannot write %s\n", path.c_str());
  return ok;
}

void write_load_frame(float) {
  char name[32];
  std::snprintf(name, sizeof name, "/load-%03d.png", load_frames_written++);
  write_frame(load_frames_dir + name);
}

void headless_programme() {
  AppExitCode = 1;
  // The frames follow the fixed frame time, not the clock, and so do the
  // script's calls: a slow or loaded machine must not stop the script.
  ScriptHookTimeLimit = 0;
  if (!load_frames_dir.empty()) PlayerProgressDrawn = write_load_frame;
  if (!OpenWindowRendererC() || !PlayerStart()) return;
  bool written = true;
  for (int frame = 1; frame <= frames_wanted; frame++) {
    // The frame time the scripts and animation see, whatever the clock says.
    LEVELEDIT_TIME_DT = FIXED_FRAME_TIME;
    // The environment picture decodes on a thread of its own and a frame
    // shows it once it is ready: here every frame waits for it, so that
    // which frame first shows it does not hang on the machine's load.
    ENVWait();
    // F10 held: every frame shows the frame-rate text at the bottom left.
    TabKeys[KEY_F10] = 1;
    bool go_on = PlayerTurn();
    if (frame == 1 && !first_path.empty()) written = write_frame(first_path) && written;
    for (const auto& [nth, path] : nth_frames)
      if (frame == nth) written = write_frame(path) && written;
    if (frame == frames_wanted) written = write_frame(last_path) && written;
    if (!go_on && frame < frames_wanted) {
      fprintf(stderr, "QORHeadless: the player stopped after %d of %d frames\n", frame, frames_wanted);
      written = false;
      break;
    }
  }
  PlayerShutdown();
  if (written) AppExitCode = 0;
}

// "WxH" with both sides 16 to MAX_SIDE.
bool parse_size(const char* text, int& w, int& h) {
  const char* x = std::strchr(text, 'x');
  if (!x) return false;
  const std::string width(text, size_t(x - text));
  uint64_t lw = 0, lh = 0;
  if (!qor::whole_number(width.c_str(), 16, MAX_SIDE, lw) || !qor::whole_number(x + 1, 16, MAX_SIDE, lh)) return false;
  w = int(lw);
  h = int(lh);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int size_w = 0, size_h = 0;
  while (argc >= 3 && argv[1][0] == '-' && argv[1][1] == '-') {
    if (std::strcmp(argv[1], "--load-frames") == 0) {
      load_frames_dir = absolute(argv[2]);
    } else if (std::strcmp(argv[1], "--conf") == 0) {
      conf_path = absolute(argv[2]);
      PlayerConfPath = conf_path.c_str();
    } else if (std::strcmp(argv[1], "--size") == 0) {
      if (!parse_size(argv[2], size_w, size_h)) {
        fprintf(stderr, "QORHeadless: --size must be WxH, each side 16 to %d\n", MAX_SIDE);
        return 2;
      }
    } else {
      break;
    }
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc < 3 || (argc > 4 && argc % 2 != 0) || argc > 64) {
    fprintf(stderr,
            "usage: QORHeadless [--load-frames DIR] [--size WxH] [--conf FILE] FRAMES LAST.png [FIRST.png [N NTH.png]...]\n");
    return 2;
  }
  uint64_t n = 0;
  if (!qor::whole_number(argv[1], 1, MAX_FRAMES, n)) {
    fprintf(stderr, "QORHeadless: FRAMES must be 1 to %d\n", MAX_FRAMES);
    return 2;
  }
  frames_wanted = (int)n;
  last_path = absolute(argv[2]);
  if (argc >= 4) first_path = absolute(argv[3]);
  for (int a = 4; a + 1 < argc; a += 2) {
    uint64_t k = 0;
    if (!qor::whole_number(argv[a], 1, uint64_t(frames_wanted), k)) {
      fprintf(stderr, "QORHeadless: N must be 1 to FRAMES\n");
      return 2;
    }
    nth_frames.emplace_back((int)k, absolute(argv[a + 1]));
  }
  AppUseOffscreenDriverC();
  AppSetOffscreenWindowSizeC(size_w, size_h);
  AppMacDelegate delegate;
  delegate.programme = headless_programme;
  delegate.awakeFromNib();
  return AppExitCode;
}
