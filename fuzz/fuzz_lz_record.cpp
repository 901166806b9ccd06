// Added-object and second-mesh records of the decompression jobs. The first
// byte picks the record kind and the header fields that steer the layout.
#include <cstdint>
#include <cstdlib>

#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/qor_jobs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QOR* scene = new QOR();
  if (size < 2) return 0;
  const uint8_t a = data[0], b = data[1];
  QORHeader& h = scene->Header;
  h.PackMode = (a & 3) == 0 ? 0 : (a & 1) ? 3 : 4;
  h.AddedKindWords = (a >> 2) & 1;
  h.SettingsLevel = (a >> 3) & 3;
  h.AddedTexts = (a >> 5) & 1;
  h.AddedFaceExtras = (uint8_t)((a >> 6) % 3);
  scene->MergeLoad = b & 1;
  scene->FixedTextureSet = (b >> 1) & 1;
  CObject3D o;
  LZJob job{&o, nullptr, 0, (b >> 2) % 3 == 2 ? LZ_SECOND_MESH : (b >> 2) & 1, 0, 10, scene, 0, (b >> 4) & 7};
  char error[160];
  LZFinishRecord(&job, data + 2, (uint32_t)(size - 2), error, sizeof error);
  o.Free();
  for (auto& lights : scene->AddedPointLights)
    for (QORPointLight*& l : lights) {
      delete l;
      l = nullptr;
    }
  return 0;
}
