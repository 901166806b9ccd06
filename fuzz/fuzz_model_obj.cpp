// OBJ files through the converter and the block check; the converted text
// must read back as faces naming only what it wrote.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "formats/models/obj.h"
#include "fuzz_files.h"

namespace {

// Every face of the converted text names positions already written.
void CheckConverted(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) abort();
  long long v = 0, vt = 0;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    if (line[0] == 'v' && line[1] == ' ') v++;
    else if (line[0] == 'v' && line[1] == 't') vt++;
    else if (line[0] == 'f') {
      std::istringstream in(line + 1);
      for (int k = 0; k < 3; k++) {
        long long a = 0, b = 0;
        char slash = 0;
        in >> a >> slash >> b;
        if (a < 1 || a > v || b < 1 || b > vt) abort();
      }
    }
  }
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::write_file("model.obj", data, size);
  const std::string out = OBJ_Convert(path.c_str());
  if (out.empty()) abort();
  CheckConverted(out);
  OBJ_Conform(path.c_str());
  fuzz::remove_file(out);
  fuzz::remove_file(path);
  return 0;
}
