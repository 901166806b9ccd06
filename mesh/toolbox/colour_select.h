#pragma once
// Growing a face selection (tag2) to the faces whose texture shows the same
// colours as the selected ones. The selected faces' colours are sampled
// from their textures and summed up either as colour classes (Colorymetry)
// or as an occupancy cube of RGB cells; then every face is tested, or the
// selection is flooded across face neighbours, with the same sampling.
// Objects of more than COLOUR_JOB_FACES faces are tested on three jobs of
// the process pool, each writing only its own faces' tag.
//
// The texture slots are passed in as views of their texels (one a slot, the
// scene's table): the mesh tools link no scene and no renderer.
#include <cstdint>
#include <vector>

#include "formats/texel_view.h"
#include "foundation/list.h"
#include "foundation/maths.h"

class CObject3D;

// Samples read from one face: a 4 x 4 pattern over the triangle.
constexpr int COLOUR_FACE_SAMPLES = 16;
// Cells per channel of the occupancy cube.
constexpr int COLOUR_CUBE_CELLS = 24;
// Objects of more faces than this are tested on three jobs.
constexpr int COLOUR_JOB_FACES = 1000;
// Objects of more faces than this get a notice before the selection.
constexpr int COLOUR_SLOW_FACES = 524288;

// Colour classes of Colorymetry.
enum : int {
  COLOUR_NONE = -1, COLOUR_GREY = 0, COLOUR_RED = 1, COLOUR_GREEN = 2, COLOUR_BLUE = 3,
  COLOUR_YELLOW = 4, COLOUR_MAGENTA = 5, COLOUR_CYAN = 6, COLOUR_DARK = 7,
};

// One sampled colour, channels 0..255.
struct Col {
  int32_t r, g, b;
};

// The occupancy cube: one byte per cell, 1 when some reference sample fell
// in it.
struct COLORDATA {
  std::vector<uint8_t> data;
  int32_t n;

  explicit COLORDATA(int cells = COLOUR_CUBE_CELLS);
  // The cell of a colour: i + n (j + n k), i = r (n - 1) / 255 ... (channels
  // taken within 0..255)
  int Cell(const Col& c) const;
  void Mark(const Col& c);
  bool Occupied(const Col& c) const;
  // True when for some sample its cell or one of the cells one step up in
  // red, green or blue (the eight of the 2 x 2 x 2 block inside the cube)
  // is occupied.
  bool Confound2(const CList<Col>& samples) const;
  bool Confound2(const Col* samples, int count) const;
};

// The hue whose channel (or pair of channels) exceeds the others by the
// ratio k, tested red, green, blue, yellow, magenta, cyan; `none` when no
// rule holds. Both class rules (Colorymetry, Colori) end with it.
int DominantHue(float R, float G, float B, float k, int none);
// The class of one colour: COLOUR_DARK, COLOUR_GREY, a hue, or COLOUR_NONE.
int Colorymetry(int r, int g, int b);

// Strict matching (set by each selection from its strictness argument) and
// the method switch (off: the colour cube, on: the colour classes).
extern uint8_t FaceTheSameColorStrict;
extern bool Colorimetrie;

// The texel column (or row) that a sample at mapping coordinate u reads on
// a texture `size` texels wide: floor(u size) wrapped into 0..size - 1, the
// same texel for every coordinate the offset of 100 sizes kept in range;
// false for a coordinate that is not finite or a size below 1.
bool ColourSampleTexel(float u, int size, int* texel);
// The 16 samples of face f in order (a, then b), channels of the texels;
// false when its slot is not usable (out of range, unused, no pixels) or a
// sample coordinate is not finite.
bool ColourFaceSamples(const CObject3D* o, TexelTable slots, int f, Col out[COLOUR_FACE_SAMPLES]);

// Face f alone shows class k (and faces the reference normal within the
// normal test); the forms of one face end in 1.
bool FaceTheSameColor1(const CObject3D* o, TexelTable slots, int f, int k, int normalTest, CVector normal);
// Face f and each of its neighbours show class k.
bool FaceTheSameColor(const CObject3D* o, TexelTable slots, int f, int k, int normalTest, CVector normal);
// Face f alone has a sample in the cube (its cell, or with tolerance a
// neighbouring cell).
bool FaceTheSameColorCD1(const CObject3D* o, TexelTable slots, int f, const COLORDATA* cube, int normalTest,
                         CVector normal);
bool FaceTheSameColorCD(const CObject3D* o, TexelTable slots, int f, const COLORDATA* cube, int normalTest,
                        CVector normal);

// Flood fills: every face with a nonzero tag seeds, in face order; a
// neighbour with tag 0 that passes the test gets tag 1 and spreads on.
void recursFaceTheSameColor(CObject3D* o, TexelTable slots, int k, int normalTest, CVector normal);
void recursFaceTheSameColorCD(CObject3D* o, TexelTable slots, const COLORDATA* cube, int normalTest,
                              CVector normal);

// One range of the every-face test. `done` is set last; the caller reads
// it after waiting for the job's group. With `passes` (every face's own
// result, filled beforehand) the neighbours' results are read from it
// instead of sampling each face four times.
struct ColourJob {
  CObject3D* object = nullptr;
  TexelTable slots;
  int32_t done = 0;
  int32_t firstFace = 0, endFace = 0;
  int32_t cubeMode = 0;  // 1 the cube test, 0 the class test
  int32_t normalTest = 0;
  int32_t colourClass = 0;
  const COLORDATA* cube = nullptr;
  CVector normal{0, 0, 0};
  const uint8_t* passes = nullptr;
};
// tag 1 on every face of the job's range that passes with its neighbours.
void CD_thread(ColourJob* job);

// The selection grown by colour: variant 0 floods from the selected
// faces, any other tests every face; strictness 0 is strict.
void SelectColouredBasic(CObject3D* o, TexelTable slots, int normalTest, int variant, int strictness);
// The same without and with the normal test (faces turned within about
// 45 degrees of the selection's mean normal).
void SelectColoured(CObject3D* o, TexelTable slots, int variant, int strictness);
void SelectColouredNorm(CObject3D* o, TexelTable slots, int variant, int strictness);

// The every-face test over all faces of proto.object (tags cleared first):
// on three jobs of one group, waited for, or on the calling thread alone.
// Both give the same tags.
void ColourTestFaces(const ColourJob& proto, bool onJobs);
