// The clone banks: arrays of owned clone copies, one per bank number.
#include "scene/clone_banks.h"

#include <memory>
#include <new>

#include "foundation/checked.h"
#include "scene/classQOR.h"

namespace {

struct CloneBank {
  std::unique_ptr<QORClone[]> records;
  int32_t count = 0;
};

CloneBank banks[CLONE_BANKS];

CloneBank* bank(int b) { return qor::slot(banks, b); }

void release(CloneBank& k) {
  k.records.reset();
  k.count = 0;
}

}  // namespace

bool CloneBankSet(QOR& scene, int b) {
  CloneBank* k = bank(b);
  if (!k) return false;
  release(*k);
  const int32_t count = qor::in_range(scene.nbClones, QOR_MAX_CLONES + 1LL) ? scene.nbClones : 0;
  if (count == 0) return true;
  std::unique_ptr<QORClone[]> copy(new (std::nothrow) QORClone[count]);
  if (!copy) return false;
  for (int32_t i = 0; i < count; i++) {
    copy[i] = scene.Clones[i];
    copy[i].body = nullptr;  // the body stays the scene record's
  }
  k->records = std::move(copy);
  k->count = count;
  return true;
}

bool CloneBankGet(QOR& scene, int b) {
  CloneBank* k = bank(b);
  if (!k) return false;
  for (int32_t i = 0; i < k->count; i++) {
    QORClone& c = scene.Clones[i];
    void* body = c.body;
    c = k->records[i];
    c.body = body;
  }
  scene.nbClones = k->count;
  return true;
}

bool CloneBankFree(int b) {
  CloneBank* k = bank(b);
  if (!k) return false;
  release(*k);
  return true;
}

int32_t CloneBankCount(int b) {
  const CloneBank* k = bank(b);
  return k ? k->count : -1;
}

void CleanBanksClones() {
  for (CloneBank& k : banks) release(k);
}
