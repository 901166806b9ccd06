// qorpack: writes a scene package of the user's own from a script and a few
// meshes and pictures, through the engine's writer and the demo's pieces
// (lighting, built-in shapes, texture slots), so the player can play it.
//
//   qorpack SCRIPT.txt [--mesh NAME=FILE.obj|SHAPE]... [--texture N=FILE.png]...
//           [--keep-texture-pixels N] [--not-bump-from-height N] OUT.qor
//
// Added object k (the k-th --mesh, from 0) is drawn with texture slot k;
// a slot no --texture fills is plain white. The script must compile.
// The two texture modes are the package's header byte 358 (its low and
// high four bits): with the first at 0 the player frees a texture's
// pixels once it is on the GPU, so the script's pixel built-ins find none.
// Exit status: 0 written; 1 an input that cannot be read or used (the
// system's reason named), a script that does not compile, or a package
// that cannot be written; 2 a bad command line (named before the usage).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/image.h"
#include "formats/png.h"
#include "foundation/build_info.h"
#include "foundation/bytereader.h"
#include "foundation/paths.h"
#include "foundation/textbuf.h"
#include "foundation/whole_number.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_session.h"
#include "tools/demo_scene.h"
#include "tools/obj_reader.h"

namespace {

constexpr size_t TEXT_FILE_MAX = 16u << 20;
constexpr int NAME_LIMIT = 47;  // the player keeps names that end within 48 bytes

const char* const USAGE =
    "usage: qorpack SCRIPT.txt [--mesh NAME=FILE.obj|SHAPE]... [--texture N=FILE.png]...\n"
    "               [--keep-texture-pixels N] [--not-bump-from-height N] OUT.qor\n"
    "       qorpack --help | --version\n";

// Each texture mode is four bits of the package header.
constexpr int TEXTURE_MODE_MAX = 15;

int usage(const char* why) {
  if (why) fprintf(stderr, "qorpack: %s\n", why);
  fputs(USAGE, stderr);
  return 2;
}

int help() {
  fputs(USAGE, stdout);
  printf("\n"
         "Writes a scene package that QORPlayer plays: the script, one light, and\n"
         "an added object for each --mesh, in order (object 0, 1, ...).\n"
         "\n"
         "  --mesh NAME=FILE.obj   a mesh read from a Wavefront OBJ file (v, vt, f lines)\n"
         "  --mesh NAME=SHAPE      a built-in shape: %s\n"
         "  --texture N=FILE.png   texture slot N (0 to %d) from a PNG picture\n"
         "  --keep-texture-pixels N\n"
         "                         0 (the default): the player frees each texture's pixels\n"
         "                         once it is uploaded, and peekR/pokeRGB and the other\n"
         "                         pixel built-ins find none; 1 to %d: the pixels stay in\n"
         "                         memory for the script to read and write\n"
         "  --not-bump-from-height N\n"
         "                         0 to %d (default 0): the package's other texture mode,\n"
         "                         the high four bits of the same header byte\n"
         "  --help                 print this text\n"
         "  --version              print the version and the commit qorpack was built from\n"
         "\n"
         "Object k is drawn with texture slot k (plain white when no --texture gives it),\n"
         "so a package holds at most %d meshes.\n"
         "NAME holds letters, digits, blanks, '-' and '_', at most %d characters.\n"
         "The script must compile; its OPEN, LOOP and CLOSE run in the player.\n"
         "The files it includes (#include \"NAME\", read beside the script, and the\n"
         "files they include) are packed with it: the player looks for an included\n"
         "file in the package first, under its name without folders, then beside\n"
         "the package.\n"
         "\n"
         "Exit status: 0 when the package was written; 1 when an input cannot be read\n"
         "or used (with the system's reason), the script does not compile, or the\n"
         "package cannot be written; 2 for a bad command line.\n",
         demo::SHAPE_NAMES, QOR_TEXTURE_SLOTS - 1, TEXTURE_MODE_MAX, TEXTURE_MODE_MAX, QOR_TEXTURE_SLOTS, NAME_LIMIT);
  return 0;
}

bool plain_name(const std::string& n) {
  if (n.empty() || n.size() > (size_t)NAME_LIMIT) return false;
  for (char c : n)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
          c == '_'))
      return false;
  return true;
}

bool ends_with(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// "KEY=VALUE" split at the first '='.
bool split(const char* arg, std::string& key, std::string& value) {
  const char* eq = strchr(arg, '=');
  if (!eq || eq == arg || !eq[1]) return false;
  key.assign(arg, eq);
  value = eq + 1;
  return true;
}

struct Mesh {
  std::string name, source;
};
struct Texture {
  int slot;
  std::string path;
};
// The package's texture modes: the low and high four bits of its header's
// byte 358, which the writer takes from these two scene fields.
struct TextureModes {
  int keep_pixels = 0;
  int not_bump_from_height = 0;
};

bool read_text(const std::string& path, std::string& text) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!qor::read_whole_file(path.c_str(), bytes, TEXT_FILE_MAX, &why)) {
    fprintf(stderr, "qorpack: cannot read %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

using IncludedFiles = std::vector<std::pair<std::string, std::string>>;

// The part of a name after its last '/' or '\\'.
std::string base_of(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// A package keeps each file under its base name, where the player's
// #include finds it: two included files of one base name cannot both be
// packed.
bool packable(const std::string& path, const IncludedFiles& included) {
  bool ok = true;
  for (size_t i = 0; i < included.size(); i++) {
    const std::string base = base_of(included[i].first);
    if (base.size() >= (size_t)QOR_NAME_SIZE) {
      fprintf(stderr, "qorpack: %s: the included name %s is too long for a package\n", path.c_str(),
              included[i].first.c_str());
      ok = false;
    }
    for (size_t k = 0; k < i; k++)
      if (base_of(included[k].first) == base) {
        fprintf(stderr, "qorpack: %s: %s and %s are both kept as %s in the package: rename one\n", path.c_str(),
                included[k].first.c_str(), included[i].first.c_str(), base.c_str());
        ok = false;
      }
  }
  return ok;
}

// The script compiles as the player will compile it, its #include files
// read beside it; each diagnostic is told with the file's name. The files
// it included (recursively) are handed back, to be packed with it.
bool check_script(const std::string& path, const std::string& text, IncludedFiles& included) {
  ScriptProgram s;
  const std::string folder = script_include_folder;
  script_include_folder = ScriptHostFolderOf(path.c_str());
  bool ok = ScriptCompile(text, &s);
  script_include_folder = folder;
  for (const std::string& d : s.diagnostics) fprintf(stderr, "qorpack: %s: %s\n", path.c_str(), d.c_str());
  if (s.read_stopped) fprintf(stderr, "qorpack: %s: reading stopped before the end of the text\n", path.c_str());
  if (s.program) included = s.program->included_files;
  ScriptRelease(&s);
  return ok && packable(path, included);
}

CObject3D* make_mesh(const Mesh& m) {
  if (!ends_with(m.source, ".obj") && !ends_with(m.source, ".OBJ")) {
    CObject3D* o = demo::Shape(m.source.c_str());
    if (!o)
      fprintf(stderr, "qorpack: --mesh %s=%s: not a .obj file nor a built-in shape (%s)\n", m.name.c_str(),
              m.source.c_str(), demo::SHAPE_NAMES);
    return o;
  }
  std::string text, why;
  if (!read_text(m.source, text)) return nullptr;
  CObject3D* o = ReadObjText(text.data(), text.size(), &why);
  if (!o) fprintf(stderr, "qorpack: %s: %s\n", m.source.c_str(), why.c_str());
  return o;
}

bool add_texture(QOR& s, const Texture& t) {
  std::string unreadable;
  if (!qor::path_readable(t.path.c_str(), &unreadable)) {
    fprintf(stderr, "qorpack: cannot read %s: %s\n", t.path.c_str(), unreadable.c_str());
    return false;
  }
  IMAGE_DATAS img;
  if (READ_PNG(t.path.c_str(), &img, 0) != 0 || !img.data || img.width <= 0 || img.height <= 0) {
    // A PNG the reader cannot take (16 bits a channel, interlaced ...) is
    // refused with the reader's reason.
    const char* why = IMAGE_Error();
    if (why && *why && strcmp(why, "not a PNG file") != 0) fprintf(stderr, "qorpack: %s: %s\n", t.path.c_str(), why);
    else fprintf(stderr, "qorpack: %s: not a readable PNG picture\n", t.path.c_str());
    free(img.data);
    return false;
  }
  std::vector<unsigned char> rgba((size_t)img.width * img.height * 4);
  for (size_t i = 0; i < (size_t)img.width * img.height; i++)
    for (int c = 0; c < 4; c++) rgba[i * 4 + c] = img.grayscale ? (c == 3 ? 255 : img.data[i]) : img.data[i * 4 + c];
  free(img.data);
  demo::AddTexture(s, t.slot, img.width, img.height, rgba.data());
  return true;
}

int pack(const std::string& script_path, const std::vector<Mesh>& meshes, const std::vector<Texture>& textures,
         const TextureModes& modes, const std::string& out) {
  std::string script;
  IncludedFiles included;
  if (!read_text(script_path, script) || !check_script(script_path, script, included)) return 1;
  auto scene = std::make_unique<QOR>();
  QOR& s = *scene;
  bool ok = true;
  // Under the names the script includes them by: the player's #include
  // looks in the package first.
  for (const auto& f : included)
    ok = s.AddInsideFile(f.first.c_str(), (const uint8_t*)f.second.data(), (int)f.second.size()) && ok;
  for (const Texture& t : textures) ok = add_texture(s, t) && ok;
  for (size_t k = 0; k < meshes.size() && ok; k++) {
    CObject3D* o = make_mesh(meshes[k]);
    if (!o) {
      ok = false;
      break;
    }
    qor::str_copy(o->Name, meshes[k].name.c_str());
    o->Coo = {0, 0, 0};
    o->Rot = {0, 0, 0};
    const int slot = (int)k;
    if (!s.Textures[slot].used) {
      const std::vector<unsigned char> white(8 * 8 * 4, 255);
      demo::AddTexture(s, slot, 8, 8, white.data());
    }
    demo::PlaceAdded(s, slot, o, slot);
  }
  std::string why;
  if (ok) {
    demo::AddLighting(s);
    s.DeferredProcessing = modes.keep_pixels;
    s.BumpSlotValue = modes.not_bump_from_height;
    s.FocusObject = s.FocusObject2 = -1;
    s.TextBuffers[0] = (char*)malloc(script.size() + 1);
    if (s.TextBuffers[0]) memcpy(s.TextBuffers[0], script.c_str(), script.size() + 1);
    ok = s.TextBuffers[0] && demo::SavePackage(s, out, &why);
    if (!ok) fprintf(stderr, "qorpack: %s\n", why.empty() ? "out of memory" : why.c_str());
  }
  s.Clean();
  if (!ok) return 1;
  const auto counted = [](size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
  const std::string includes = included.empty() ? "" : ", " + counted(included.size(), "included file");
  printf("qorpack: wrote %s (%s, %s%s)\n", out.c_str(), counted(meshes.size(), "object").c_str(),
         counted(textures.size(), "texture").c_str(), includes.c_str());
  return 0;
}

}  // namespace

// A texture mode: a whole number 0 to 15; false otherwise.
bool texture_mode(const char* text, int& mode) {
  uint64_t n = 0;
  if (!qor::whole_number(text, 0, TEXTURE_MODE_MAX, n)) return false;
  mode = (int)n;
  return true;
}

int main(int argc, char** argv) {
  std::vector<std::string> files;
  std::vector<Mesh> meshes;
  std::vector<Texture> textures;
  TextureModes modes;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return help();
    if (a == "--version") {
      fputs(VersionLine("qorpack").c_str(), stdout);
      return 0;
    }
    if (a == "--keep-texture-pixels" || a == "--not-bump-from-height") {
      if (i + 1 >= argc) return usage((a + " needs a value").c_str());
      int& mode = a == "--keep-texture-pixels" ? modes.keep_pixels : modes.not_bump_from_height;
      if (!texture_mode(argv[++i], mode))
        return usage((a + " " + argv[i] + ": the mode must be 0 to " + std::to_string(TEXTURE_MODE_MAX)).c_str());
      continue;
    }
    if (a == "--mesh" || a == "--texture") {
      if (i + 1 >= argc) return usage((a + " needs a value").c_str());
      std::string key, value;
      if (!split(argv[++i], key, value)) return usage((a + " takes KEY=VALUE: " + argv[i]).c_str());
      if (a == "--mesh") {
        if (!plain_name(key)) return usage(("--mesh " + key + ": the name must be 1 to 47 letters, digits, blanks, '-' or '_'").c_str());
        // Object k takes texture slot k, so there are as many meshes at most
        // as the scene has texture slots.
        if (meshes.size() >= (size_t)QOR_TEXTURE_SLOTS)
          return usage(("--mesh " + key + ": at most " + std::to_string(QOR_TEXTURE_SLOTS) +
                        " meshes, one a texture slot").c_str());
        meshes.push_back({key, value});
      } else {
        uint64_t n = 0;
        if (!qor::whole_number(key.c_str(), 0, QOR_TEXTURE_SLOTS - 1, n))
          return usage(("--texture " + key + ": the slot must be 0 to " + std::to_string(QOR_TEXTURE_SLOTS - 1)).c_str());
        for (const Texture& t : textures)
          if (t.slot == (int)n) return usage(("--texture " + key + " is given twice").c_str());
        textures.push_back({(int)n, value});
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return usage(("unknown option " + a).c_str());
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return usage("give one script and one package to write");
  if (!ends_with(files[1], ".qor")) return usage(("the package must end in .qor: " + files[1]).c_str());
  // Refused before any work, as the player refuses a screenshot it could
  // not write.
  std::string why;
  if (!qor::path_writable(files[1].c_str(), &why)) {
    fprintf(stderr, "qorpack: cannot write %s: %s\n", files[1].c_str(), why.c_str());
    return 1;
  }
  return pack(files[0], meshes, textures, modes, files[1]);
}
