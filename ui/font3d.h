#pragma once
// Solid 3D text: glyph outlines read with FreeType become polygons, their
// filled area is triangulated into a front and a back cap, and side walls
// (optionally with a raised border) join the caps. Glyph meshes are built in
// em units in the X-Z plane (Z grows downwards), depth along Y, and cached
// per byte value; whole texts become one mesh with its vertex buffers.
#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "foundation/maths.h"
#include "foundation/matrix.h"

class C3DAPIBASE;
class CObject3D;
class CVertexBuffer;
struct CFigure;
struct CVertex;

constexpr int FONT3D_SLOTS = 5;
constexpr int FONT3D_MAX_CONTOURS = 32;
constexpr int FONT3D_MAX_VERTICES = 20000;   // outline points, and triangulation vertices
constexpr int FONT3D_MAX_TRIANGLES = 12000;
constexpr int FONT3D_CHAR_SIZE = 8192;       // 26.6: 128 pixels per em

// The 2D box of one contour: x min, z min, x max, z max.
struct FONT3D_BOX {
  float x0, z0, x1, z1;
};

bool FONT3D_BOX_Inclusion(const FONT3D_BOX* box, const FONT3D_BOX* inner);
bool FONT3D_BOX_Inclusion_basic(const FONT3D_BOX* inner, const FONT3D_BOX* box);

// Appends p0 and the points at t = k / steps (0 < k < steps) of the
// quadratic arc p0-p1-p2 to the figure, as vertices (x, 0, y).
void Bezier3(CVector2 p0, CVector2 p1, CVector2 p2, float steps, CFigure* figure, CVertex* vertices, int* count);

// Reads an outline's contours into polygons over one vertex array, at the
// glyph's vertical offset (whole pixels): straight segments between on-curve
// points, arcs sampled with `steps`. The vertex count, or -1 past
// FONT3D_MAX_CONTOURS contours or `cap` vertices: such a glyph gets no mesh.
int Font3DReadOutline(const FT_Outline& o, float steps, float offset, CVertex* vertices, int cap,
                      std::vector<std::vector<int>>* contours);

class CFont3DManager {
 public:
  C3DAPIBASE* api = nullptr;
  CObject3D* glyphs[256] = {};
  CVertexBuffer* buffers[256][2] = {};  // plain part, textured part
  float advances[256] = {};
  float offsets[256] = {};
  FT_Face face = nullptr;
  FT_Library library = nullptr;
  int32_t ascender = 0;
  float half_thickness = 0.1f;
  float side_repeat = 4.0f;
  float bevel = 0.015f;
  CRGBA slot_colours[FONT3D_SLOTS];
  int32_t slot_values[FONT3D_SLOTS] = {};
  int32_t slot_textures[FONT3D_SLOTS] = {-1, -1, -1, -1, -1};
  int32_t normals = 0;
  int32_t border = 0;
  float border_strength = 0.8f;
  float curve_steps = 2.0f;
  CVertexBuffer* effects[3] = {};  // glyph effect of glyph buffers, of text buffers, edge effect
  CObject3D* text = nullptr;
  CVertexBuffer* text_buffers[3] = {};  // plain part, textured part, edges

  CFont3DManager();
  ~CFont3DManager();
  CFont3DManager(const CFont3DManager&) = delete;
  CFont3DManager& operator=(const CFont3DManager&) = delete;

  void set(C3DAPIBASE* a) { api = a; }
  void init(int);
  bool load(const char* path);
  void clean();
  void setParams(unsigned code, unsigned a);
  void setParams(unsigned code, unsigned a, unsigned b);
  void genChar(char c, float steps, int flags);

  // Texts and drawing.
  CObject3D* getChar(char c);
  void genVBChar(char c);
  float getHorizontalAdvanceChar(char c) const { return advances[uint8_t(c)]; }
  float getVerticalOffsetChar(char c) const { return float(ascender) / 128.0f - offsets[uint8_t(c)]; }
  void drawChar(char c, CMatrix world);
  void drawString(const char* s, CMatrix world);
  void drawString_c(const char* s, CMatrix world);
  void genString(const char* s);
  void drawPrecalc();
  CVertexBuffer* getEdgesPrecalc();

 private:
  void reset_slots();
  // The slot a face of a band or cap takes: material and tag.
  void slot_face(int slot, short& material, int& tag) const;
  void split(CObject3D* mesh, CVertexBuffer** plain, CVertexBuffer** textured, CVertexBuffer* effect);
  void draw_glyph(char c, const CMatrix& world);
  // The advance of c, building its glyph record when missing.
  float advance_of(char c);
  void release_text();
};

// Releases a buffer's arrays and GPU objects, deletes it and clears the pointer.
void Font3DFreeBuffer(CVertexBuffer*& b);

// The one manager of the program (3D-text built-ins drive it).
extern CFont3DManager Font3D;
