// Object bank files of the bank slots, in the data folder.
#include "scene/builtins/toolbox/toolbox_banks.h"

#include <algorithm>
#include <cstdio>

#include "foundation/bytereader.h"
#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/bank_file.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "script/runtime/script_paths.h"

namespace {

// A bank file larger than this is not read.
constexpr size_t kBankFileCap = size_t(1) << 31;

}  // namespace

bool BankFilePath(int slot, char* out, size_t cap) {
  if (slot < 0 || slot >= OBJECT_BANKS) return false;
  return qor::str_format(out, cap, "%s/bank%d.tmp", ExecutablePath, slot);
}

void SaveBank(int slot) {
  char path[2048];
  if (!BankFilePath(slot, path, sizeof path) || !Bank_Object[slot]) return;
  const std::vector<uint8_t> bytes = BankBytes(*Bank_Object[slot]);
  FILE* f = fopen(path, "wb");
  if (!f) return;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (fclose(f) != 0 || !ok) qor::log("toolbox", qor::LogLevel::Warning, "bank file %d: write failed", slot);
}

CObject3D* LoadBank(int slot) {
  char path[2048];
  if (!BankFilePath(slot, path, sizeof path)) return nullptr;
  std::vector<uint8_t> bytes;
  if (!qor::read_whole_file(path, bytes, kBankFileCap)) return nullptr;
  CObject3D* o = ReadBank(bytes.data(), bytes.size());
  if (!o) qor::log("toolbox", qor::LogLevel::Warning, "bank file %d: refused", slot);
  return o;
}

bool isThereAnObjectWithNT(QOR& s, int texture) {
  const int nw = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < nw; i++) {
    const CObject3D* o = s.WorldObjects[i];
    for (int f = 0; o && f < o->nFaces; f++)
      if (o->Faces[f].nT == texture) return true;
  }
  const int na = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < na; i++) {
    const CObject3D* o = s.AddedObjects[i];
    for (int f = 0; o && f < o->nFaces; f++)
      if (o->Faces[f].nT == texture || (o->FullStream && o->Faces[f].nT2 == texture)) return true;
  }
  return false;
}
