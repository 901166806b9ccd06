#pragma once
// The text built-ins over the script fonts: font rows, text overlays and
// 3D text.
#include <cstdint>
#include <functional>

class Fonte;

// Calls each for every line of s: lines end at runs of "\r" and "\n" (no
// empty lines), each cut at 1,022 characters. The number of lines.
int TextLines(const char* s, const std::function<void(const char* line)>& each);
// Draws the lines of s from (x, y), one glyph height x scale apart.
void DrawTextLines(Fonte& font, float x, float y, const char* s, float scale, float r, float g, float b);

// ---- text overlays ----
constexpr int TEXT_OVERLAYS = 128;
constexpr int TEXT_ANIM_SLOTS = 64;
constexpr int TEXT_OVERLAY_CHARS = 511;  // a longer text is cut

struct TextOverlay {
  int32_t state = 1;
  int32_t flags = 0;
  float pos[2] = {};
  float restPos[2] = {};
  float restZoom = 0;
  float speed = 0;
  float zoomSpeed = 0;
  float from[2] = {}, to[2] = {};
  int32_t key1 = 0, key2 = 0;
  int32_t zoomKey1 = 0, zoomKey2 = 0;
  float zoomFrom = 0, zoomTo = 0;
  float x1[TEXT_ANIM_SLOTS] = {}, y1[TEXT_ANIM_SLOTS] = {}, x2[TEXT_ANIM_SLOTS] = {}, y2[TEXT_ANIM_SLOTS] = {};
  int32_t posKey1[TEXT_ANIM_SLOTS] = {}, posKey2[TEXT_ANIM_SLOTS] = {};
  int32_t zoomKeys1[TEXT_ANIM_SLOTS] = {}, zoomKeys2[TEXT_ANIM_SLOTS] = {};
  float zoom1[TEXT_ANIM_SLOTS] = {}, zoom2[TEXT_ANIM_SLOTS] = {};
  char text[TEXT_OVERLAY_CHARS + 1] = {};
  float scale = 0;
  float color[3] = {};
};
extern TextOverlay text_overlays[TEXT_OVERLAYS];

// Where and how big entry n is drawn at frame times fp (position) and fz
// (zoom): pos and scale updated as a play does, nothing drawn.
void TextOverlayAnimate(TextOverlay& e, float fp, float fz, bool animate);

void FontBuiltinsInstall();
void TextOverlayBuiltinsInstall();
void Text3DBuiltinsInstall();

// ---- 3D text ----
class CVertexBuffer;
// The text gen3DText made last (null before), and the maker's edge buffer
// made with it; script drawing shows them.
extern CVertexBuffer* VB_3DTEXT;
extern CVertexBuffer* VB_3DTEXTEDGES;
// Frees the text buffer and the maker's meshes and effects, and forgets
// its font; while the render API that made them is still up.
void Text3DRelease();
