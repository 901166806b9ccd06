// The GUI's built-in pictures, drawn by code: the selection picture under
// highlighted tools and the toolbar, the key of the on-screen keyboard and
// the file-kind icons of the file pickers.
#include <vector>

#include "render/api/api.h"
#include "ui/gui.h"

namespace {

struct Picture {
  int side;
  std::vector<uint8_t> px;
  explicit Picture(int s) : side(s), px(size_t(s) * size_t(s) * 4, 0) {}
  void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &px[(size_t(y) * size_t(side) + size_t(x)) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
  }
  void fill(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) set(x, y, r, g, b, a);
  }
};

// A file icon: a page with a folded corner in the kind's colour.
Picture file_icon(uint8_t r, uint8_t g, uint8_t b) {
  Picture p(16);
  p.fill(2, 1, 14, 15, r, g, b, 255);
  p.fill(10, 1, 14, 5, 0, 0, 0, 0);
  for (int i = 0; i < 4; i++) p.set(10 + i, 1 + i, 255, 255, 255, 255);
  return p;
}

Picture folder_icon() {
  Picture p(16);
  p.fill(1, 4, 15, 14, 230, 190, 60, 255);
  p.fill(1, 2, 7, 4, 230, 190, 60, 255);
  return p;
}

// Opaque white: the highlight takes the colour of its quad.
Picture selection_picture() {
  Picture p(20);
  p.fill(0, 0, 20, 20, 255, 255, 255, 255);
  return p;
}

// A light key with a darker rim.
Picture key_picture() {
  Picture p(96);
  p.fill(0, 0, 96, 96, 150, 150, 150, 255);
  p.fill(4, 4, 92, 92, 235, 235, 235, 255);
  return p;
}

}  // namespace

void bwGraphicalInterface::makeIcons() {
  static char group[] = "GITEX";
  api->SetTextureGroup(group);
  const struct {
    int texture;
    Picture picture;
  } icons[] = {
      {GUI_TEX_FILE, file_icon(200, 200, 200)},     {GUI_TEX_DIRECTORY, folder_icon()},
      {GUI_TEX_MODEL, file_icon(90, 160, 255)},     {GUI_TEX_SCENE, file_icon(255, 90, 90)},
      {GUI_TEX_BANK, file_icon(160, 110, 60)},      {GUI_TEX_VOLUME, file_icon(120, 220, 120)},
      {GUI_TEX_PICTURE, file_icon(255, 160, 220)},  {GUI_TEX_SHADER, file_icon(200, 120, 255)},
      {GUI_TEX_SOUND, file_icon(255, 220, 90)},     {GUI_TEX_KEY, key_picture()},
      {GUI_TEX_SELECTION, selection_picture()},
  };
  api->SetParams(PARAM_TEXTURE_OPTIONS, 16);
  for (const auto& i : icons)
    api->CreateTexture(i.texture, i.picture.side, i.picture.px.data(), i.picture.side, 0);
  api->SetParams(PARAM_TEXTURE_OPTIONS, 15);
  api->SetTextureGroup(nullptr);
}
