#pragma once
// A small generated scene for the writer's tests, and the independent
// decoder's reading of a saved package (tools/qor_dump.py --flat).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/classQOR.h"

namespace scenetest {

// Every key=value line of the decoder; lists of numbers as one value.
struct Dump {
  std::map<std::string, std::string> fields;
  std::string error;  // the decoder's complaint when it refused the file
  int status = -1;

  bool has(const std::string& key) const { return fields.count(key) != 0; }
  std::string str(const std::string& key) const;
  double num(const std::string& key) const;
  std::vector<double> nums(const std::string& key) const;
};

Dump DumpPackage(const std::string& path, const std::string& extractDir = "");
// One decoder run over several packages.
std::vector<Dump> DumpPackages(const std::vector<std::string>& paths, const std::string& extractDir = "");

// Owns the meshes and buffers it hangs on the scene.
struct TestScene {
  std::unique_ptr<QOR> scene;
  TestScene();
  ~TestScene();
  QOR& s() { return *scene; }

  // Texture slot n: a w x h RGBA gradient with a PNG copy.
  void AddTexture(int n, int w, int h, bool png = true);
  // Bump slot n: w x h heights.
  void AddBump(int n, int w, int h);
};

std::string TempPath(const std::string& name);
// The bytes QOR::Save writes for the scene, through a temporary file of
// that name (removed after).
std::vector<char> SavedBytes(QOR& s, bool lighting, int jpeg, bool pack, int flags, const std::string& name);
uint32_t Crc(const void* data, size_t n);

// Runs a python3 program on the input text; what it prints, empty on failure.
std::string RunPython(const std::string& program, const std::string& input);

}  // namespace scenetest
