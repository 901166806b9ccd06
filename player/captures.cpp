// The static environment probe and the reflection capture: the scene (or a
// script function) rendered into SECONDARY6 from a point, read back and
// made a texture or written over one.
#include "player/captures.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/matrix.h"
#include "formats/imagefiles.h"
#include "formats/png.h"
#include "player/capture_frame.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/probe_map.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"
#include "script/runtime/script_paths.h"

namespace {

struct CrossFace {
  CVector direction;
  int column, row;
  int flipX, flipY;
};

// The cube cross: face, direction, cell and flips.
constexpr CrossFace kProbeFaces[6] = {
    {{0, 0, 1}, 1, 1, 0, 0},  {{0, 0, -1}, 1, 3, 1, 1}, {{1, 0, 0}, 2, 1, 0, 0},
    {{-1, 0, 0}, 0, 1, 0, 0}, {{0, 1, 0}, 1, 2, 0, 0},  {{0, -1, 0}, 1, 0, 0, 0},
};

const CrossFace& face_of(int face) { return kProbeFaces[face >= 0 && face < 6 ? face : 0]; }

// The map turned by 180 degrees, alpha 255.
void rotate_half_turn(unsigned char* m, int n) {
  const size_t count = size_t(n) * size_t(n);
  for (size_t i = 0; i < count / 2; i++) {
    unsigned char* a = m + i * 4;
    unsigned char* b = m + (count - 1 - i) * 4;
    for (int c = 0; c < 3; c++) {
      const unsigned char t = a[c];
      a[c] = b[c];
      b[c] = t;
    }
  }
  for (size_t i = 0; i < count; i++) m[i * 4 + 3] = 255;
}

// A picture into the data folder; nothing when the name leaves it.
void save_in_data_folder(const char* name, const IMAGE_DATAS& img) {
  char path[SCRIPT_FOLDER_SIZE * 2];
  if (!ScriptResolvePath(path, sizeof path, ExecutablePath, name, SCRIPT_PATH_SLASH)) return;
  QUICKSAVE_PNG(path, &img, 2);
}

// Slot nt of the current scene when it holds pixels.
InfoTexture* existing_slot(int nt) {
  if (nt < 0 || nt >= QOR_TEXTURE_SLOTS) return nullptr;
  InfoTexture& t = builtins::ActiveScene().Textures[nt];
  return t.used && t.pixels && t.width > 0 && t.height > 0 ? &t : nullptr;
}

// The pixels replace slot nt's (same size) and the slot is uploaded again.
void replace_slot_pixels(int nt, const unsigned char* rgba) {
  InfoTexture& t = builtins::ActiveScene().Textures[nt];
  std::memcpy(t.pixels, rgba, size_t(t.width) * size_t(t.height) * 4);
  builtins::ActiveScene().UpdateTextureFromRaw(nt);
}

void opaque(unsigned char* rgba, int w, int h) {
  const size_t n = size_t(w) * size_t(h);
  for (size_t i = 0; i < n; i++) rgba[i * 4 + 3] = 255;
}

}  // namespace

int NewPrimaryTexture(const unsigned char* rgba, int w, int h) {
  const int slot = Scene.GetIndexTextureNotUsed();
  if (slot < 0) return -1;
  Scene.InitTexture(slot, rgba, w, h, size_t(w) * size_t(h) * 4);
  return Scene.Textures[slot].used ? slot : -1;
}

int ProbeFaceOf(const char* o) {
  if (!o || (o[0] != '+' && o[0] != '-') || !o[1] || o[2]) return 0;
  const bool minus = o[0] == '-';
  switch (std::tolower(static_cast<unsigned char>(o[1]))) {
    case 'x': return minus ? 3 : 2;
    case 'y': return minus ? 5 : 4;
    case 'z': return minus ? 1 : 0;
    default: return 0;
  }
}

void ProbeParams(const CVector& pos, CMatrix* view, int face, int* column, int* row, int* flipX, int* flipY,
                 CVector* eye, CVector* target) {
  const CrossFace& f = face_of(face);
  if (view) {
    view->Id();
    view->View(pos, f.direction, 0);
  }
  if (column) *column = f.column;
  if (row) *row = f.row;
  if (flipX) *flipX = f.flipX;
  if (flipY) *flipY = f.flipY;
  if (eye) *eye = pos;
  if (target) *target = pos + f.direction;
}

void setDataToProbe(unsigned char* pixels, int column, int row, int flipX, int flipY) {
  const int S = size_probic;
  if (pixels && probic.data && S > 0) {
    for (int i = 0; i < S; i++) {
      const int ty = row * S + (flipY ? S - 1 - i : i);
      for (int j = 0; j < S; j++) {
        const int tx = column * S + (flipX ? S - 1 - j : j);
        const unsigned char* src = pixels + (size_t(i) * S + j) * 4;
        unsigned char* dst = probic.data + (size_t(ty) * probic.width + tx) * 4;
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
      }
    }
  }
  std::free(pixels);
}

int CreateNewTextureProbe(int nt, const CVector& pos, Fonction* fn) { return CreateNewTextureProbe(nt, pos, fn, 0); }

int CreateNewTextureProbe(int nt, const CVector& pos, Fonction* fn, int save) {
  // The map is made at the slot's size: a slot that is missing or not
  // square has no such map.
  const InfoTexture* slot = nt >= 0 ? existing_slot(nt) : nullptr;
  if (nt >= 0 && (!slot || slot->width != slot->height)) return -1;
  const int S = CaptureSurfaceWidth();
  if (S <= 0 || CaptureSurfaceHeight() != S) return -1;
  std::free(probic.data);
  probic = IMAGE_DATAS{};
  probic.data = static_cast<unsigned char*>(std::calloc(size_t(3 * S) * size_t(4 * S) * 4, 1));
  if (!probic.data) return -1;
  probic.width = 3 * S;
  probic.height = 4 * S;
  size_probic = S;
  CaptureFrame capture;
  tagprobe = 1;
  for (int face = 0; face < 6; face++) {
    const CrossFace& f = kProbeFaces[face];
    capture.Draw(CAPTURE_SURFACE, pos, f.direction, float(CaptureSurfaceHeight() / 2), fn);
    IMAGE_DATAS picture = capture.Read(CAPTURE_SURFACE);
    if (picture.width == S && picture.height == S) {
      setDataToProbe(picture.data, f.column, f.row, f.flipX, f.flipY);
    } else {
      std::free(picture.data);
    }
  }
  tagprobe = 0;
  capture.Restore();
  const int n = nt >= 0 ? slot->width : PROBE_MAP_SIZE;
  unsigned char* map = CalculateEnvMapFromProbe(n);
  int result = -1;
  if (map) {
    rotate_half_turn(map, n);
    if (nt >= 0) {
      replace_slot_pixels(nt, map);
      result = nt;
    } else {
      result = NewPrimaryTexture(map, n, n);
      if (save) {
        IMAGE_DATAS m;
        m.data = map;
        m.width = m.height = n;
        save_in_data_folder("probe_polaris.png", m);
        save_in_data_folder("probe_crux.png", probic);
      }
    }
  }
  std::free(map);
  std::free(probic.data);
  probic = IMAGE_DATAS{};
  size_probic = 0;
  return result;
}

int CreateNewTextureReflection(int nt, const CVector& pos, const CVector& dir, Fonction* fn, int save) {
  const InfoTexture* slot = nt >= 0 ? existing_slot(nt) : nullptr;
  if (nt >= 0 && !slot) return -1;
  CaptureFrame capture;
  tagprobe = 1;
  capture.Draw(CAPTURE_SURFACE, pos, dir, float(CaptureSurfaceHeight() / 2), fn);
  IMAGE_DATAS picture = capture.Read(CAPTURE_SURFACE);
  tagprobe = 0;
  capture.Restore();
  if (!picture.data) return -1;
  opaque(picture.data, picture.width, picture.height);
  int result = -1;
  if (nt < 0) {
    if (save) save_in_data_folder("probe_relfection.png", picture);
    result = NewPrimaryTexture(picture.data, picture.width, picture.height);
  } else if (RESAMPLEIMGWH(&picture, slot->width, slot->height) == 0 && picture.width == slot->width &&
             picture.height == slot->height) {
    replace_slot_pixels(nt, picture.data);
    result = nt;
  }
  std::free(picture.data);
  return result;
}
