// Runs the toolbox's python peers (toolbox_peers.py) on a file the test
// writes.
#pragma once

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace toolbox_test {

inline std::string python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Whether the module's package is installed; found, not imported.
inline bool have_module(const char* module) {
  const std::string name(module);
  return qor_test::have_python_modules(name.substr(0, name.find('.')));
}

inline std::string temp_file(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// toolbox_peers.py MODE ARGS: its output.
inline std::string peer(const std::string& args) {
  return qor_peer::Output(python() + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/toolbox_peers.py " + args);
}

// scatter_peers.py MODE ARGS: its output.
inline std::string scatter_peer(const std::string& args) {
  return qor_peer::Output(python() + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/scatter_peers.py " + args);
}

inline void dispose(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

template <class T>
std::vector<T> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<T> out;
  T v;
  while (in >> v) out.push_back(v);
  return out;
}

}  // namespace toolbox_test
