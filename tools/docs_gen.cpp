// Writes the reference documents from the engine's own tables:
//   docs/edit-commands.md  the edit command language, from the interpreter's
//                          word table (scene/edit/edit_command_words.inc)
//                          and its numbered-command keys, with the worked
//                          example tools/examples/second.txt;
//   docs/builtins.md       the script built-ins, from the registry's rows and
//                          their notes (script/runtime/registry_notes.inc).
//
//   docs_gen SOURCE_DIR            write both documents below SOURCE_DIR
//   docs_gen --check SOURCE_DIR    exit 1, naming each document that differs
//                                  from what docs_gen writes
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/bytereader.h"
#include "tools/docs_builtins.h"
#include "tools/docs_edit.h"

namespace {

constexpr size_t kDocMax = 16u << 20;

bool read_text(const std::string& path, std::string& out) {
  std::vector<uint8_t> bytes;
  if (!qor::read_whole_file(path.c_str(), bytes, kDocMax)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

bool write_text(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fputs("usage: docs_gen [--check] SOURCE_DIR\n", stderr);
    return 2;
  }
  const std::string root = argv[argc - 1];
  std::string example;
  if (!read_text(root + "/" + EDIT_EXAMPLE_PATH, example)) {
    std::fprintf(stderr, "docs_gen: cannot read %s/%s\n", root.c_str(), EDIT_EXAMPLE_PATH);
    return 1;
  }
  const struct {
    const char* path;
    std::string text;
  } docs[] = {{"docs/edit-commands.md", EditCommandsDocument(example)}, {"docs/builtins.md", BuiltinsDocument()}};
  int status = 0;
  for (const auto& d : docs) {
    const std::string path = root + "/" + d.path;
    if (check) {
      std::string now;
      if (!read_text(path, now) || now != d.text) {
        std::fprintf(stderr, "docs_gen: %s is not what docs_gen writes: run build/tools/docs_gen %s\n", d.path,
                     root.c_str());
        status = 1;
      }
    } else if (!write_text(path, d.text)) {
      std::fprintf(stderr, "docs_gen: cannot write %s\n", path.c_str());
      status = 1;
    }
  }
  return status;
}
