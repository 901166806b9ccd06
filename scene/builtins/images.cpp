// The script image table.
#include "scene/builtins/images.h"

#include <cstdlib>

#include "foundation/checked.h"

IMAGE_DATAS images[SCRIPT_IMAGES];

bool script_image_store(int n, const IMAGE_DATAS& image) {
  IMAGE_DATAS* slot = qor::slot(images, n);
  if (!slot) return false;
  if (slot->data != image.data) free(slot->data);
  *slot = image;
  return true;
}

void script_image_free(int n) {
  if (IMAGE_DATAS* slot = qor::slot(images, n)) {
    free(slot->data);
    *slot = IMAGE_DATAS{};
  }
}

void FREE_IMAGES() {
  for (int n = 0; n < SCRIPT_IMAGES; n++) script_image_free(n);
}
