// Files kept inside the scene package. Lookups read the list and nothing
// else (no cursor, no shared name buffer), so the image thread and the
// background scene loaders may look files up while the scene's own thread
// leaves the list alone; every change runs on the scene's own thread.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/paths.h"
#include "foundation/textbuf.h"
#include "scene/classQOR.h"
#include "script/compiler/program.h"
#include "script/runtime/hooks.h"
#include "script/runtime/warpfile.h"

char directory_getall[QOR_NAME_SIZE] = "";

namespace {

// Largest file that the disk loader embeds: sizes are int32.
constexpr size_t EMBED_FILE_CAP = 0x7FFFFFFF;

// The part of a stored name after its last '/' or '\\'; a separator in the
// first character does not count. Points into the name itself.
const char* base_name(const char* name) {
  const char* base = name;
  for (const char* p = name + (name[0] ? 1 : 0); *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

bool same_base(const QORFile& f, const char* name) { return strcmp(base_name(f.name), name) == 0; }

// Moves the list cursor to the first record of the base name (null: none);
// only the scene's own thread walks this way, before a change.
CElement<QORFile>* seek(CList<QORFile>& l, const char* name) {
  for (l.cursor = l.first; l.cursor; l.cursor = l.cursor->next)
    if (same_base(l.cursor->data, name)) break;
  return l.cursor;
}

void release(QORFile& f) {
  memset(f.name, 0, sizeof f.name);
  free(f.data);
  f.data = nullptr;
  f.size = 0;
}

// #include of a script text: the embedded file of that name first. The
// package keeps each file under its base name (qorpack packs a script's
// included files so), so an included name with a folder part is looked
// up by its base name.
bool include_lookup(const char* name, std::string* text, std::string*) {
  const QORFile* f = ActualScene && name ? ActualScene->LoadingInsideFile(base_name(name)) : nullptr;
  if (!f) return false;
  text->assign((const char*)f->data, f->data ? (size_t)f->size : 0);
  return true;
}

// The script file handles' view of the package: the file of a base name.
bool package_find(const char* name, const uint8_t** data, int32_t* size) {
  const QORFile* f = ActualScene ? ActualScene->LoadingInsideFile(name) : nullptr;
  if (!f) return false;
  *data = f->data;
  *size = f->data ? f->size : 0;
  return true;
}

// insideAddFile: the disk file at path joins the package under name, unless
// the package holds its base name already (nothing is then replaced).
int32_t package_add(const char* name, const char* path) {
  if (!ActualScene || !name || !QORfexist(path)) return -1;
  if (strlen(name) >= QOR_NAME_SIZE) return -1;
  if (ActualScene->LoadingInsideFile(base_name(name))) return 0;
  QORFile* f = ActualScene->AddInsideFile(name, nullptr, 0);
  if (!f) return -1;
  f->loadfromdisk(path);
  return 1;
}

bool free_texture_copies(int slot) {
  if (!ActualScene || slot < 0 || slot >= QOR_TEXTURE_SLOTS) return false;
  ActualScene->FreeRessourcesTextureSingleForRealtime(slot);
  return true;
}

}  // namespace

bool QORfexist(const char* path) {
  if (!path) return false;
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

bool QORFile::loadfromdisk(const char* path) {
  free(data);
  data = nullptr;
  size = 0;
  std::vector<uint8_t> bytes;
  if (!path || !qor::read_whole_file(path, bytes, EMBED_FILE_CAP)) return false;
  data = (uint8_t*)malloc(bytes.empty() ? 1 : bytes.size());
  if (!data) return false;
  if (!bytes.empty()) memcpy(data, bytes.data(), bytes.size());
  size = (int32_t)bytes.size();
  return true;
}

void QORInstallFileLookups() {
  script_include_lookup = include_lookup;
  script_include_disk = ScriptIncludeFromDisk;
  script_package_files.find = package_find;
  script_package_files.add = package_add;
  engine_hooks.free_texture_copies = free_texture_copies;
}

const QORFile* QOR::LoadingInsideFile(const char* name) const {
  if (!name) return nullptr;
  for (const CElement<QORFile>* e = InsideFiles.first; e; e = e->next)
    if (same_base(e->data, name)) return &e->data;
  return nullptr;
}

bool QOR::IsInsideFile(const char* name) const { return LoadingInsideFile(name) != nullptr; }

uint8_t* QOR::SavingInsideFile(const char* name, const uint8_t* data, int size) {
  if (!name || strlen(name) >= QOR_NAME_SIZE || size < 0 || (size > 0 && !data)) return nullptr;
  if (seek(InsideFiles, name)) {
    release(InsideFiles.cursor->data);
    InsideFiles.DeleteAndGetNext();
  }
  QORFile* f = AddInsideFile(name, data, size);
  return f && (size == 0 || f->data) ? f->data : nullptr;
}

bool QOR::DeleteInsideFile(const char* name) {
  if (!name || !seek(InsideFiles, name)) return false;
  release(InsideFiles.cursor->data);
  InsideFiles.DeleteAndGetNext();
  return true;
}

void QOR::DeleteAllInsideFiles() {
  for (CElement<QORFile>* e = InsideFiles.first; e; e = e->next) release(e->data);
  InsideFiles.Free();
  InsideFiles.cursor = nullptr;
}

void QOR::GetAllScriptInsideFiles(const char* text) {
  if (!text) return;
  const char* open = nullptr;
  for (const char* p = text; *p; p++) {
    if (*p != '"') continue;
    if (!open) {
      open = p + 1;
      continue;
    }
    const std::string name(open, (size_t)(p - open));
    open = nullptr;
    char path[QOR_NAME_SIZE];
    if (name.size() >= QOR_NAME_SIZE || IsInsideFile(name.c_str())) continue;
    if (!qor::path_join_confined(path, sizeof path, directory_getall, name.c_str())) continue;
    QORFile loaded;
    if (!loaded.loadfromdisk(path)) continue;
    QORFile* f = InsideFiles.InsertLast();
    qor::str_copy(f->name, sizeof f->name, name.c_str());
    f->data = loaded.data;
    f->size = loaded.size;
  }
}
