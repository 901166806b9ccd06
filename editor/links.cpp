#include "editor/links.h"

#include <algorithm>

#include "scene/classQOR.h"

namespace {

int record_count(QOR& scene) { return std::clamp(scene.nbLinks, 0, QOR_MAX_LINKS); }

// The children in use of a record: the count the package gave, within the
// record's slots.
int children_of(const QORLink& l) { return std::min<int>(l.count, QOR_LINKS_PER_RECORD); }

}  // namespace

int Ancestor(QOR& scene, int object) {
  int owner = -1;
  for (int i = 0; i < record_count(scene); i++) {
    const QORLink& l = scene.Links[i];
    for (int j = 0; j < children_of(l); j++)
      if (l.linked[j] == object) owner = l.owner;
  }
  return owner;
}

int HasChilds(QOR& scene, int object) {
  int found = -1;
  for (int i = 0; i < record_count(scene); i++)
    if (scene.Links[i].owner == object) found = i;
  return found;
}

CVector Pivotfc(QOR& scene, int parent, int child) {
  CVector pivot{0, 0, 0};
  for (int i = 0; i < record_count(scene); i++) {
    const QORLink& l = scene.Links[i];
    if (l.owner != parent) continue;
    for (int j = 0; j < children_of(l); j++)
      if (l.linked[j] == child) pivot = l.offsets[j];
  }
  return pivot;
}
