// Writes the bundled demo scene: make_demo [FOLDER] puts "scene.qor" and
// "Splash.png" into FOLDER (default: the repository's data folder as seen
// from its root). The output is the same on every run.
#include <cstdio>
#include <string>

#include "tools/demo_scene.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "data";
  std::string error;
  if (!demo::Write(folder, &error)) {
    fprintf(stderr, "make_demo: %s\n", error.c_str());
    return 1;
  }
  printf("make_demo: wrote %s/%s and %s/%s\n", folder.c_str(), demo::PACKAGE_NAME, folder.c_str(), demo::SPLASH_NAME);
  return 0;
}
