// The demo scene, built in memory from the engine's own primitives and
// pictures, and written with the scene writer.
#include "tools/demo_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/tree.h"
#include "animation/skinning.h"
#include "formats/png.h"
#include "foundation/random.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "mesh/procedural/primitive.h"
#include "scene/classQOR.h"
#include "sound/sound_files.h"

namespace demo {

const Hue WALL_HUES[4] = {{200, 40, 30}, {40, 170, 50}, {40, 70, 200}, {220, 190, 40}};

// OPEN sets the turning speed in degrees per sixtieth of a second (138
// degrees a second, TURN_SPEED: TIME_DT counts frame time in sixtieths);
// LOOP turns the cube about y by speed x TIME_DT each frame and slides the
// sphere to and fro along x between -3 and 3 (SLIDE_SPEED). The script
// language gives every binary operator one rank, so each product stands
// in its own parentheses. OPEN
// also starts the embedded loop and places it at the cube, and plays the
// embedded module at 0.6 of full volume. (The picture does not follow the
// song: the frames stay the same from run to run.) The editing overlays
// (grid, light sprites, move gizmo) are off while the demo runs. A dialog
// at the top left shows the frame rate, which each LOOP writes into its
// static text, and a "Pause" button whose handler stops and restarts the
// cube and the sphere; LOOP draws the dialog over the frame. OPEN writes
// the figure's walk into its keys and makes the metaball blob; LOOP walks
// the figure through the eight keys (the numbers are those of
// demo_scene.h's FIGURE_ and BLOB_ values); two clones of the figure
// beside it walk the same keys behind it (walkClones, FIGURE_CLONE_
// values), their keys given before the figure is posed. OPEN also makes physics
// environment 0 over the floor and gives the pyramid, the prism and the
// torus their props; LOOP steps it with the frame time, so the three fall
// onto the floor and rest there (and stop with the pause). OPEN picks the
// stencil shadow volumes (renderDrawShadowMapping 0) and switches shadows
// on at level 2 (setShadows), where every shape casts from the room's
// point light onto the floor and the walls. OPEN lays 64 clones of the
// torus flat on the floor in a grid (demo_scene.h's CLONE_ values), and
// LOOP swings the camera's orbit to and fro (ORBIT_ values), adding the
// swing's change to the orbit's angle so that a drag still turns it. OPEN
// makes the fire and smoke systems and the thunderbolt; LOOP feeds and
// steps the two systems (demo_scene.h's FIRE_, SMOKE_ and BOLT_ values).
// The pause holds them too: the particles stay where they are and the
// bolt, which takes a new path every frame, goes out (alpha 0). OPEN makes
// the clones' effect from the embedded "clones.fx" in script effect slot 0
// (its texture the faces' own) and gives it to every clone with the
// pre-shader tint, which sets the clone's pixel parameters to its tint
// before each draw (demo_scene.h's CloneTint); the same effect is the
// torus's own ambient and light-and-ambient shader context, with its pixel
// parameters at demo_scene.h's TORUS_TINT. OPEN makes the text overlay
// (demo_scene.h's OVERLAY_ values) and plays the key-frame clock in a loop;
// LOOP draws the overlay. LOOP draws a second torus through its own effect
// (glowTorus), which OPEN also makes the frame's glow function, with the
// glow on (demo_scene.h's GLOW_ values). OPEN ends with the cloud layer and
// the grass, from the start of the shared random sequence (demo_scene.h's
// CLOUD_ and LAWN_ values). LOOP starts with the exposure view
// (exposureView, demo_scene.h's EXPOSURE_ values): the scene drawn again
// into a quarter-size surface, measured and laid at the top right through
// the exposure curve that its measure drives.
const char* const SCRIPT =
    "vector cube;\n"
    "float speed;\n"
    "float angle;\n"
    "float slide;\n"
    "float dir;\n"
    "float low;\n"
    "float high;\n"
    "float height;\n"
    "float depth;\n"
    "int dlg;\n"
    "int paused;\n"
    "int rate;\n"
    "char label[32];\n"
    "float walk;\n"
    "int pose;\n"
    "int next;\n"
    "int blob;\n"
    "int row;\n"
    "int col;\n"
    "int clone;\n"
    "float orbit;\n"
    "float swing;\n"
    "int step;\n"
    "int was;\n"
    "int ax;\n"
    "int ay;\n"
    "vector boltA;\n"
    "vector boltB;\n"
    "int tc;\n"
    "int trow;\n"
    "int tcol;\n"
    "int fc;\n"
    "float fw;\n"
    "int fp;\n"
    "int fn;\n"
    "int ew;\n"
    "int eh;\n"
    "int ex;\n"
    "float expo;\n"

    "\n"
    "int walkClones()\n"
    "{\n"
    "\tfor (fc=0;fc<2;fc++)\n"
    "\t{\n"
    "\t\tfw=walk-(3.0*(fc+1));\n"
    "\t\tif (fw<0.0) fw=fw+8.0;\n"
    "\t\tfp=fw;\n"
    "\t\tfn=fp+1;\n"
    "\t\tif (fn>=8) fn=0;\n"
    "\t\tsetCloneAnim(64+fc,100+fp,100+fn,fw-fp);\n"
    "\t}\n"
    "\treturn 0;\n"
    "}\n"
    "\n"
    "int tint()\n"
    "{\n"
    "\ttc=getActualCloneIndex();\n"
    "\ttrow=tc/8;\n"
    "\ttcol=tc-(8*trow);\n"
    "\tsetClonePSParam(tc,0.3+(0.1*tcol),0.9-(0.1*trow),0.35,1.0);\n"
    "\treturn 1;\n"
    "}\n"
    "\n"
    "int glowParams()\n"
    "{\n"
    "\tsetWorld(1,\"WORLD\");\n"
    "\tsetViewProj(1,\"VIEWPROJ\");\n"
    "\treturn 0;\n"
    "}\n"
    "\n"
    "int glowTorus()\n"
    "{\n"
    "\tdrawAddedSetWO(4);\n"
    "\tdrawAddedSetScale(0.5,0.5,0.5);\n"
    "\tdrawAddedSetRotation(90.0,0.0,0.0);\n"
    "\tdrawAddedSetPosition(1.2,-2.8,-5.0);\n"
    "\tdrawAddedCalculateMatrix();\n"
    "\tdrawAddedSetShader(1,\"glowParams\");\n"
    "\tdrawAddedDraw();\n"
    "\treturn 0;\n"
    "}\n"
    "\n"
    "int exposureView()\n"
    "{\n"
    "\tsetRenderTarget(SECONDARY5,2);\n"
    "\trenderDrawScene(1);\n"
    "\trestoreRenderTarget();\n"
    "\texpo=calculateExposition(SECONDARY5);\n"
    "\tquadExposure(SECONDARY5,ex,10,ew,eh,(128.0-expo)/255.0,2.0);\n"
    "\treturn 0;\n"
    "}\n"
    "\n"
    "int onPause()\n"
    "{\n"
    "\tpaused=1-paused;\n"
    "\treturn 0;\n"
    "}\n"

    "\n"
    "void OPEN()\n"
    "{\n"
    "\tsetParam(SHOWGRID,0);\n"
    "\tsetParam(LIGHTS,0);\n"
    "\tsetParam(OBJINFOS,0);\n"
    "\tsetParam(SINGLE,0);\n"
    "\ttoggleAddedAnim(0,0);\n"
    "\ttoggleAddedAnim(1,0);\n"
    "\ttoggleWorldAnim(6,0);\n"
    "\tsetColor(1.0,0.0,1.0);\n"
    "\tsetScale(1.0);\n"
    "\taddText(0,\"QOR demo\");\n"
    "\tsetTextOffPos(0,0.55,0.72);\n"
    "\tsetTextAnim(0,0,1,0.25,0.72,0.55,0.72);\n"
    "\tSPEED=30;\n"
    "\trenderDrawShadowMapping(0);\n"
    "\tsetShadows(2);\n"
    "\tspeed=2.3;\n"
    "\tangle=0.0;\n"
    "\tslide=0.0;\n"
    "\tdir=1.0;\n"
    "\tlow=-3.0;\n"
    "\thigh=3.0;\n"
    "\theight=0.5;\n"
    "\tdepth=-2.5;\n"
    "\tinitSound();\n"
    "\tloadSound(0,\"loop.wav\");\n"
    "\tplaySound(0,1);\n"
    "\tcube.x=0.0;\n"
    "\tcube.y=0.5;\n"
    "\tcube.z=0.0;\n"
    "\tset3DSound(0,cube,1.0);\n"
    "\tloadMusic(0,\"demo.mod\");\n"
    "\tplayMusic(0);\n"
    "\tinitMusicPlayer();\n"
    "\tsetMusicVolume(0.6);\n"
    "\tpaused=0;\n"
    "\tinitWindowing(-1,1.0,\"DejaVuSans.ttf\");\n"
    "\tdlg=newDialog(\"Demo\",10,10,180,96);\n"
    "\tnewStaticText(dlg,\"\",8,8,160,20);\n"
    "\tnewButton(dlg,1,\"Pause\",8,36,80,24);\n"
    "\tsetEvent(dlg,1,\"onPause\");\n"
    "\tsetupWalkBiped(6,100,3,6,13,10,4,1.2,5.0,4.0);\n"
    "\twalk=0.0;\n"
    "\tsetCloneWO(64,6);\n"
    "\tsetClonePosition(64,-2.0,0.0,0.0);\n"
    "\tsetCloneWO(65,6);\n"
    "\tsetClonePosition(65,-4.0,0.0,0.0);\n"
    "\twalkClones();\n"
    "\tsetWorldBones(6,100,101,0.0);\n"
    "\tmetaballReset(-4.6,1.3,3.6,3.0);\n"
    "\tmetaballAdd(-4.9,1.4,3.6,0.3);\n"
    "\tmetaballAdd(-4.3,1.3,3.8,0.25);\n"
    "\tmetaballAdd(-4.6,0.9,3.4,0.2);\n"
    "\tmetaballCalculate(1.0,1.0,0);\n"
    "\tblob=metaballUploadAdded(14,0);\n"
    "\ttoggleAddedAnim(blob,0);\n"
    "\tcreateEnvPhysicWOParams(0,0,0.3,0.5);\n"
    "\taddProp(0,2);\n"
    "\taddProp(0,3);\n"
    "\taddProp(0,4);\n"
    "\tcreateShader(0,\"clones.fx\");\n"
    "\tsetAssociation(0,\"Tex\",1);\n"
    "\tsetAddedShaderContextAmbient(4,0);\n"
    "\tsetAddedShaderContextLightAndAmbient(4,0);\n"
    "\tsetAddedPSParam(4,0.95,0.55,0.3,1.0);\n"
    "\tclone=0;\n"
    "\tfor (row=0;row<8;row++)\n"
    "\t{\n"
    "\t\tfor (col=0;col<8;col++)\n"
    "\t\t{\n"
    "\t\t\tsetCloneWOAsAdditionnal(clone,4);\n"
    "\t\t\tsetClonePosition(clone,-1.6+(0.45*col),1.9545,2.2+(0.45*row));\n"
    "\t\t\tsetCloneScaleS(clone,0.13);\n"
    "\t\t\tsetCloneShader(clone,0,\"tint\");\n"
    "\t\t\tsetClonePreShader(clone,\"tint\");\n"
    "\t\t\tclone=clone+1;\n"
    "\t\t}\n"
    "\t}\n"
    "\torbit=0.0;\n"
    "\tswing=1.0;\n"
    "\twas=0;\n"
    "\tpetalsInit(0,256);\n"
    "\tpetalsSetRadius(0,1.2);\n"
    "\tpetalsToggleDraw(0,1);\n"
    "\tpetalsInit(1,256);\n"
    "\tpetalsSetRadius(1,1.2);\n"
    "\tpetalsToggleDraw(1,1);\n"
    "\tboltA.x=-0.5;\n"
    "\tboltA.y=-1.5;\n"
    "\tboltA.z=-5.5;\n"
    "\tboltB.x=-0.5;\n"
    "\tboltB.y=1.95;\n"
    "\tboltB.z=-5.5;\n"
    "\tthunderNew(boltA,boltB,17);\n"
    "\tcreateShader(1,\"glow.fx\");\n"
    "\tsetGlow(2,4);\n"
    "\tsetGlowFunction(\"glowTorus\");\n"
    "\trandomRAZ();\n"
    "\tpetalsCreateClouds(6,\"clouds.png\",24,0.75,-1.4);\n"
    "\tpetalsCreateFurOrGrass(7,0,25,26);\n"
    "\tew=getScreenWidth()/4;\n"
    "\teh=getScreenHeight()/4;\n"
    "\tex=getScreenWidth()-(ew+10);\n"
    "\tsetupSecondarySurface(SECONDARY5,ew,eh);\n"
    "}\n"
    "\n"
    "void LOOP()\n"
    "{\n"
    "\texposureView();\n"
    "\tif (paused==0)\n"
    "\t{\n"
    "\t\tangle=angle+(speed*TIME_DT);\n"
    "\t\tslide=slide+(dir*(0.12*TIME_DT));\n"
    "\t\tcalculateEnvPhysic(0,TIME_DT);\n"
    "\t\torbit=orbit+(swing*(3.0*TIME_DT));\n"
    "\t}\n"
    "\tif (orbit>=57.0) swing=-1.0;\n"
    "\tif (orbit<=-57.0) swing=1.0;\n"
    "\tstep=orbit;\n"
    "\tax=getXCamera()+(step-was);\n"
    "\tay=getYCamera();\n"
    "\tsetXYDep(ax,ay);\n"
    "\twas=step;\n"
    "\tif (paused==0)\n"
    "\t{\n"
    "\t\tpetalsAddFireLapse(0,-0.85,1.25,0.85,1.0,0.55,0.16,0.5,16);\n"
    "\t\tpetalsAddFireBlend(1,-0.85,0.7,0.85,0.5,0.5,0.5,0.8,16);\n"
    "\t\tpetalsCalculate(0,TIME_DT);\n"
    "\t\tpetalsCalculate(1,TIME_DT);\n"
    "\t\tthunderSetAlpha(0,1.0);\n"
    "\t}\n"
    "\tif (paused==1) thunderSetAlpha(0,0.0);\n"
    "\tsetObjectAddedRotation(0,0.0,angle,0.0);\n"
    "\tif (slide>high) dir=-1.0;\n"
    "\tif (slide<low) dir=1.0;\n"

    "\tsetObjectAddedPosition(1,slide,height,depth);\n"
    "\tif (paused==0) walk=walk+(0.3*TIME_DT);\n"
    "\tif (walk>=8.0) walk=walk-8.0;\n"
    "\tpose=walk;\n"
    "\tnext=pose+1;\n"
    "\tif (next>=8) next=0;\n"
    "\twalkClones();\n"
    "\tsetWorldBones(6,100+pose,100+next,walk-pose);\n"
    "\trate=0;\n"
    "\tif (TIME_DT>0.0) rate=60.0/TIME_DT;\n"
    "\tstrset(label,\"\");\n"
    "\tsprintfd(label,rate);\n"
    "\tsprintfs(label,\" FPS\");\n"
    "\tsetLabel(dlg,0,label);\n"
    "\tplayTextAnim(0,1);\n"
    "\tglowTorus();\n"
    "\tdrawAndManageWindowing();\n"
    "}\n"
    "\n"
    "void CLOSE()\n"
    "{\n"
    "}\n";

namespace {

// The clones' effect (demo_scene.h's CLONE_EFFECT_NAME): the texel times
// the clone's pixel parameters, which its pre-shader sets to its tint.
const char CLONE_EFFECT[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n"
    "\tVECTOR PSParams;\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
    "\t[DIFFUSE]\n\t\toDiffuse = PSParams;\n\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
    "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n\t\tOut = c;\n"
    "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n[END]\n";

// The glowing torus's effect (demo_scene.h's GLOW_EFFECT_NAME): its hue,
// unlit, so that the glow adds a blur of that hue around it.
const char GLOW_EFFECT[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n"
    "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
    "\t[SHADER]\n\t\tc = vec4(1.0,0.784314,0.235294,1.0);\n\t\tOut = c;\n[END]\n";

constexpr int TEXTURE_SIDE = 128;
constexpr int THUMB_SIDE = 64;
constexpr int ROOM_CELLS = ROOM_CELLS_SIDE;
constexpr int SPLASH_W = 512, SPLASH_H = 256;

// Texture slots of the scene.
enum Slot : int {
  SLOT_FLOOR = 0,
  SLOT_CEILING = 1,
  SLOT_WALLS = 2,  // four slots, in wall order
  SLOT_CUBE = 6,
  SLOT_SPHERE = 7,
  SLOT_PYRAMID = 8,
  SLOT_PRISM = 9,
  SLOT_TORUS = 10,
};

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  Picture(int width, int height) : w(width), h(height), rgba((size_t)width * height * 4, 255) {}
  void set(int x, int y, Hue c) {
    uint8_t* p = &rgba[((size_t)y * w + x) * 4];
    p[0] = (uint8_t)c.r;
    p[1] = (uint8_t)c.g;
    p[2] = (uint8_t)c.b;
    p[3] = 255;
  }
};

Hue scaled(Hue c, int percent) { return {c.r * percent / 100, c.g * percent / 100, c.b * percent / 100}; }

// Bricks of 32 x 16 texels in the hue, offset by half a brick every other
// row, with darker mortar lines.
Picture bricks(Hue hue) {
  Picture p(TEXTURE_SIDE, TEXTURE_SIDE);
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      int row = y / 16;
      int bx = (x + (row % 2) * 16) % 32;
      bool mortar = y % 16 == 0 || bx == 0;
      // A slight shade per brick keeps the wall from looking flat.
      int shade = 88 + ((row * 7 + (x + (row % 2) * 16) / 32 * 5) % 12);
      p.set(x, y, mortar ? scaled(hue, 55) : scaled(hue, shade));
    }
  return p;
}

// Checker of squares of the given side between the two colours.
Picture checker(Hue a, Hue b, int side) {
  Picture p(TEXTURE_SIDE, TEXTURE_SIDE);
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) p.set(x, y, ((x / side) + (y / side)) % 2 ? b : a);
  return p;
}

// Stripes across the texture, for the round shapes.
Picture stripes(Hue a, Hue b, int period) {
  Picture p(TEXTURE_SIDE, TEXTURE_SIDE);
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) p.set(x, y, (y / (period / 2)) % 2 ? b : a);
  return p;
}

// A white round sprite whose alpha falls from the centre to 0 at the edge.
Picture spark() {
  constexpr int SIDE = 32;
  Picture p(SIDE, SIDE);
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      const float dx = (x + 0.5f) / SIDE * 2 - 1, dy = (y + 0.5f) / SIDE * 2 - 1;
      const float f = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
      p.rgba[((size_t)y * SIDE + x) * 4 + 3] = uint8_t(std::lround(255.0f * f * f));
    }
  return p;
}

// The bolt's ribbon: a pale blue core across the strip (u), fading to
// alpha 0 at both edges.
Picture bolt() {
  constexpr int SIDE = 16;
  Picture p(SIDE, SIDE);
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      p.set(x, y, {200, 220, 255});
      const float f = std::max(0.0f, 1.0f - std::fabs((x + 0.5f) / SIDE * 2 - 1));
      p.rgba[((size_t)y * SIDE + x) * 4 + 3] = uint8_t(std::lround(255.0f * f));
    }
  return p;
}

// The clouds' texture: a soft white puff, transparent round it, sitting on
// the bottom edge. The cloud row's billboards rise from the particle's place
// 2 r x 0.625 and stand 2/3 r x 0.625 either side of it (r = 35 x 0.4), and
// the texture's 0.02..0.98 spans them: the puff is a disc of CLOUD_PUFF
// world units' radius resting on the particle's place.
Picture puff() {
  constexpr int SIDE = 256;
  constexpr float r = 35.0f * 0.4f * 0.625f, across = 2.0f / 3.0f * r, rise = 2.0f * r;
  const float ru = CLOUD_PUFF / across * 0.48f, rv = CLOUD_PUFF / rise * 0.96f;
  const float cv = 0.98f - rv;
  Picture p(SIDE, SIDE);
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      const float dx = ((x + 0.5f) / SIDE - 0.5f) / ru, dy = ((y + 0.5f) / SIDE - cv) / rv;
      const float f = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
      p.rgba[((size_t)y * SIDE + x) * 4 + 3] = uint8_t(std::lround(255.0f * std::sqrt(f)));
    }
  return p;
}

// The grass's texture: three tapered blades of GRASS_HUE rising from the
// bottom edge, transparent between them.
Picture blades() {
  constexpr int SIDE = 64;
  Picture p(SIDE, SIDE);
  const float feet[3] = {0.3f, 0.5f, 0.7f}, lean[3] = {-0.15f, 0.0f, 0.12f};
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      const float u = (x + 0.5f) / SIDE, up = 1.0f - (y + 0.5f) / SIDE;
      bool in = false;
      for (int k = 0; k < 3; k++) in = in || std::fabs(u - (feet[k] + lean[k] * up)) < 0.06f * (1.0f - up);
      p.set(x, y, GRASS_HUE);
      if (!in) p.rgba[((size_t)y * SIDE + x) * 4 + 3] = 0;
    }
  return p;
}

bool has_alpha(const Picture& p) {
  for (size_t k = 3; k < p.rgba.size(); k += 4)
    if (p.rgba[k] != 255) return true;
  return false;
}

// RGB, or RGBA for a picture with transparent texels.
std::vector<uint8_t> encode_png(const Picture& p) {
  IMAGE_DATAS img;
  img.data = const_cast<uint8_t*>(p.rgba.data());
  img.width = p.w;
  img.height = p.h;
  img.alpha = has_alpha(p) ? 1 : 0;
  std::vector<uint8_t> out(PNG_EncodeBound(p.w, p.h, 4));
  int size = 0;
  const int rc = img.alpha ? COMPRESS_PNG_ALPHA(&img, 1, out.data(), out.size(), &size)
                           : COMPRESS_PNG(&img, 1, out.data(), out.size(), &size);
  if (rc != 0 || size <= 0) return {};
  out.resize((size_t)size);
  return out;
}

uint8_t* copy_bytes(const std::vector<uint8_t>& v) {
  uint8_t* p = (uint8_t*)malloc(v.size());
  if (p) memcpy(p, v.data(), v.size());
  return p;
}

Picture floor_checker() { return checker({200, 180, 140}, {120, 100, 80}, 16); }

void add_texture(QOR& s, int slot, const Picture& p) { AddTexture(s, slot, p.w, p.h, p.rgba.data()); }

void add_textures(QOR& s) {
  add_texture(s, SLOT_FLOOR, floor_checker());
  add_texture(s, SLOT_CEILING, checker({215, 215, 210}, {190, 190, 185}, 32));
  for (int k = 0; k < 4; k++) add_texture(s, SLOT_WALLS + k, bricks(WALL_HUES[k]));
  add_texture(s, SLOT_CUBE, checker({240, 140, 30}, {250, 250, 250}, 32));
  add_texture(s, SLOT_SPHERE, stripes({40, 200, 210}, {250, 250, 250}, 16));
  add_texture(s, SLOT_PYRAMID, checker({200, 50, 190}, {90, 20, 85}, 16));
  add_texture(s, SLOT_PRISM, stripes({235, 235, 235}, {150, 150, 150}, 32));
  add_texture(s, SLOT_TORUS, stripes({130, 60, 200}, {230, 210, 250}, 16));
  add_texture(s, SLOT_SPARK, spark());
  add_texture(s, SLOT_BOLT, bolt());
  add_texture(s, SLOT_TREE_WOOD, stripes({110, 70, 40}, {90, 55, 30}, 16));
  // Leaf cards: a round leaf in the middle of each card, transparent round it.
  Picture leaves(TEXTURE_SIDE, TEXTURE_SIDE);
  for (int y = 0; y < leaves.h; y++)
    for (int x = 0; x < leaves.w; x++) {
      const int dx = 2 * x - leaves.w, dy = 2 * y - leaves.h;
      leaves.set(x, y, {30, 200, 40});
      if (dx * dx + dy * dy > leaves.w * leaves.w * 3 / 4) leaves.rgba[((size_t)y * leaves.w + x) * 4 + 3] = 0;
    }
  add_texture(s, SLOT_TREE_LEAVES, leaves);
  add_texture(s, SLOT_FIGURE, checker(FIGURE_HUE, FIGURE_HUE, 32));
  add_texture(s, SLOT_BLOB, checker(BLOB_HUE, BLOB_HUE, 32));
  add_texture(s, SLOT_CLOUD, puff());
  add_texture(s, SLOT_LAWN, floor_checker());
  add_texture(s, SLOT_GRASS, blades());
}

// The tree's stored record: two wood levels and the leaf level, grown from
// the floor.
void add_tree(QOR& s) {
  VegetalRecord* r = (VegetalRecord*)malloc(sizeof(VegetalRecord));
  if (!r) return;
  *r = VegetalRecord{};
  auto f = [&](int k, float v) { memcpy(&r->r[k], &v, 4); };
  r->r[0] = 2;         // leaf level
  f(2, 0.6f);          // length ratio
  f(3, 0.08f);         // radius ratio
  f(4, 0.5f);          // branching
  f(5, 0.5f);          // leaf size
  f(6, 8);             // sides
  f(7, 40);            // angle
  f(8, 0.3f);          // branch start
  f(9, 3.0f);          // trunk length
  r->r[10] = 2;        // wood levels
  const int textures[5] = {SLOT_TREE_WOOD, SLOT_TREE_WOOD, SLOT_TREE_LEAVES, SLOT_TREE_LEAVES, SLOT_TREE_LEAVES};
  for (int k = 0; k < 5; k++) r->r[18 + k] = (uint32_t)textures[k];
  s.VegetalData[0] = r;
  s.VegetalPositions[0] = {TREE_X, FLOOR_Y, TREE_Z};
  s.VegetalBlend[0] = 0;
  s.nbVegetals = 1;
}

// The key-frame clock the text overlay is timed by: OVERLAY_KEYS + 1 keys
// that move nothing (no camera, world or added keys are played: the
// script turns the camera's keys off at its start and the added objects'
// off in OPEN, and no world object is animated), the objects' start
// places their own.
void add_clock(QOR& s) {
  auto* a = new QORAnimation();
  a->hasKeys = 1;
  a->nKeys = OVERLAY_KEYS;
  a->cameraKeys = new QORAnimation::CameraKey[OVERLAY_KEYS + 1]();
  // Still tracks for the world objects: every key at the start place (the
  // lighting leaves out only objects whose keys move them).
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (!o) continue;
    a->worldStart[i][0] = o->Coo, a->worldStart[i][1] = o->Rot;
    a->worldKeys[i] = new QORAnimation::ObjectKey[OVERLAY_KEYS + 1]();
    for (int k = 0; k <= OVERLAY_KEYS; k++) a->worldKeys[i][k] = {o->Coo, o->Rot, 0};
  }
  // And for the added objects: every key at the start place, no turn (an
  // identity quaternion), morph key 0.
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.AddedObjects[i];
    if (!o) continue;
    a->addedStart[i][0] = o->Coo, a->addedStart[i][1] = o->Rot;
    a->addedKeys[i] = new QORAnimation::AddedKey[OVERLAY_KEYS + 1]();
    for (int k = 0; k <= OVERLAY_KEYS; k++) a->addedKeys[i][k] = {o->Coo, o->Rot, {1, 0, 0, 0}, 0};
  }
  s.Animation = a;
}

// The walking figure, a skinned world object lit like the room.
void add_figure(QOR& s) {
  CTree* t = FigureTree();
  CObject3D* o = FigureMesh(*t);
  qor::str_copy(o->Name, "figure");
  s.WorldObjects[WORLD_FIGURE] = o;
  s.WorldTrees[WORLD_FIGURE] = t;
  s.WorldDynamic[WORLD_FIGURE] = 1;
  if (s.nbWorldObjects <= WORLD_FIGURE) s.nbWorldObjects = WORLD_FIGURE + 1;
}

// Every vertex white (the textures carry the colour), every face on the
// texture slot and the scene's one lightmap page.
void paint(CObject3D* o, int slot) {
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].SetDiffuse(1, 1, 1, 1);
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].nT = (short)slot;
    o->Faces[f].nT2 = 0;
    o->Faces[f].nL = 0;
  }
}

CVector add(CVector a, CVector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
CVector scale(CVector a, float k) { return {a.x * k, a.y * k, a.z * k}; }

// One side of the room: a grid of ROOM_CELLS x ROOM_CELLS quads around
// centre, spanned by u and v, wound so that it faces `inward`, in world
// coordinates (position 0). The effects light each vertex, so the grid lets
// the point light fall off across a side instead of only at its corners.
// The cells whose centres lie inside the box holeLo..holeHi are left out
// (an opening in the side).
CObject3D* room_side(const char* name, CVector centre, CVector u, CVector v, CVector inward, int slot,
                     CVector holeLo = {1, 1, 1}, CVector holeHi = {0, 0, 0}) {
  constexpr int n = ROOM_CELLS, side = ROOM_CELLS + 1;
  auto cell_kept = [&](int i, int j) {
    const float a = (2.0f * (float)i + 1.0f) / n - 1.0f, b = (2.0f * (float)j + 1.0f) / n - 1.0f;
    const CVector p = add(centre, add(scale(u, a), scale(v, b)));
    return !(p.x > holeLo.x && p.x < holeHi.x && p.y > holeLo.y && p.y < holeHi.y && p.z > holeLo.z &&
             p.z < holeHi.z);
  };
  int cells = 0;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) cells += cell_kept(i, j);
  auto* o = new CObject3D();
  prim::Begin(o, side * side, 2 * cells, "OBJ");
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      const float a = 2.0f * (float)i / n - 1.0f, b = 2.0f * (float)j / n - 1.0f;
      const CVector p = add(centre, add(scale(u, a), scale(v, b)));
      prim::Place(o, j * side + i, p, (float)i / n, (float)j / n);
    }
  int face = 0;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      if (!cell_kept(i, j)) continue;
      const int k = j * side + i;
      o->Carre(face, k, k + 1, k + side + 1, k + side);
      face += 2;
    }
  prim::Finish(o);
  const CVector& fn = o->Faces[0].Norm;
  if (fn.x * inward.x + fn.y * inward.y + fn.z * inward.z < 0) o->InverseOrientation();
  // The face corners carry the same texture coordinates as the vertices.
  for (int f = 0; f < o->nFaces; f++) {
    CFace& face = o->Faces[f];
    face.mp0 = o->Vertices[face.n0].Map;
    face.mp1 = o->Vertices[face.n1].Map;
    face.mp2 = o->Vertices[face.n2].Map;
  }
  o->Coo = {0, 0, 0};
  o->Rot = {0, 0, 0};
  o->M.Id();
  o->MR.Id();
  o->CalculateNormals(-1);
  qor::str_copy(o->Name, name);
  paint(o, slot);
  return o;
}

void add_room(QOR& s) {
  const float H = ROOM_HALF, mid = 0.5f * (FLOOR_Y + CEILING_Y), half = 0.5f * (CEILING_Y - FLOOR_Y);
  struct Side {
    const char* name;
    CVector centre, u, v, inward;
    int slot;
  };
  const Side sides[WORLD_OBJECTS] = {
      {"floor", {0, FLOOR_Y, 0}, {H, 0, 0}, {0, 0, H}, {0, -1, 0}, SLOT_FLOOR},
      {"ceiling", {0, CEILING_Y, 0}, {H, 0, 0}, {0, 0, H}, {0, 1, 0}, SLOT_CEILING},
      {"wall back", {0, mid, -H}, {H, 0, 0}, {0, half, 0}, {0, 0, 1}, SLOT_WALLS + 0},
      {"wall right", {H, mid, 0}, {0, 0, H}, {0, half, 0}, {-1, 0, 0}, SLOT_WALLS + 1},
      {"wall front", {0, mid, H}, {H, 0, 0}, {0, half, 0}, {0, 0, -1}, SLOT_WALLS + 2},
      {"wall left", {-H, mid, 0}, {0, 0, H}, {0, half, 0}, {1, 0, 0}, SLOT_WALLS + 3},
  };
  for (int i = 0; i < WORLD_OBJECTS; i++) {
    const Side& d = sides[i];
    s.WorldObjects[i] = room_side(d.name, d.centre, d.u, d.v, d.inward, d.slot);
    // Lit by the scene's lights through the effects, but the ceiling: the
    // package stores no lightmap, so the load computes the ceiling's.
    s.WorldDynamic[i] = i == WORLD_CEILING ? 0 : 1;
  }
  s.nbWorldObjects = WORLD_OBJECTS;
  // The lawn: the floor's cells that carry the grass.
  CObject3D* floor = s.WorldObjects[WORLD_FLOOR];
  for (int j = LAWN_J0; j <= LAWN_J1; j++)
    for (int i = LAWN_I0; i <= LAWN_I1; i++) {
      const int f = 2 * (j * ROOM_CELLS + i);
      floor->Faces[f].nT = floor->Faces[f + 1].nT = SLOT_LAWN;
    }
}

// The room space (demo_scene.h's WORLD_ROOM_SPACE): its second vertex,
// used by no face, spans the box; the face's normal is set, as it has no
// area to take one from.
void add_room_space(QOR& s) {
  auto* o = new CObject3D();
  prim::Begin(o, 2, 1, "OBJ");
  const float H = ROOM_HALF;
  prim::Place(o, 0, {-H, FLOOR_Y, -H}, 0, 0);
  prim::Place(o, 1, {H, ROOM_SPACE_TOP, H}, 1, 1);
  o->Faces[0].Init(0, 0, 0);
  prim::Finish(o);
  o->Faces[0].Norm = {0, -1, 0};
  o->Coo = {0, 0, 0};
  o->Rot = {0, 0, 0};
  o->M.Id();
  o->MR.Id();
  qor::str_copy(o->Name, "room space");
  paint(o, SLOT_FLOOR);
  s.WorldObjects[WORLD_ROOM_SPACE] = o;
  s.WorldDynamic[WORLD_ROOM_SPACE] = 1;
  if (s.nbWorldObjects <= WORLD_ROOM_SPACE) s.nbWorldObjects = WORLD_ROOM_SPACE + 1;
}

// The mirror: a pane of clear glass (its face group blended, its texels
// of alpha 0) in an opening of the left wall, with a reflection plane
// facing into the room. The left wall is made again with the opening; the
// pane's corners meet the opening's, so the pane links to the left wall
// and the floor, and through them to the rest of the room, which the
// reflection draws.
void add_mirror(QOR& s) {
  const float H = ROOM_HALF, mid = 0.5f * (FLOOR_Y + CEILING_Y), half = 0.5f * (CEILING_Y - FLOOR_Y);
  if (CObject3D* old = s.WorldObjects[WORLD_WALL_LEFT]) {
    old->Free();
    delete old;
  }
  s.WorldObjects[WORLD_WALL_LEFT] =
      room_side("wall left", {-H, mid, 0}, {0, 0, H}, {0, half, 0}, {1, 0, 0}, SLOT_WALLS + 3,
                {-H - 1, MIRROR_TOP, MIRROR_Z0}, {-H + 1, FLOOR_Y, MIRROR_Z1});
  const CVector centre{-H, 0.5f * (FLOOR_Y + MIRROR_TOP), 0.5f * (MIRROR_Z0 + MIRROR_Z1)};
  CObject3D* o = room_side("mirror", centre, {0, 0, 0.5f * (MIRROR_Z1 - MIRROR_Z0)},
                           {0, 0.5f * (FLOOR_Y - MIRROR_TOP), 0}, {1, 0, 0}, SLOT_MIRROR);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].flag = 1;
  o->nPlanes = 1;
  o->Planes[0] = MIRROR_PLANE;
  s.WorldObjects[WORLD_MIRROR] = o;
  s.WorldDynamic[WORLD_MIRROR] = 1;
  if (s.nbWorldObjects <= WORLD_MIRROR) s.nbWorldObjects = WORLD_MIRROR + 1;
  Picture glass(4, 4);
  for (size_t k = 3; k < glass.rgba.size(); k += 4) glass.rgba[k] = 0;
  add_texture(s, SLOT_MIRROR, glass);
}

void add_shapes(QOR& s) {
  struct Made {
    int n;
    const char* name;
    CVector at, rot;
    int slot;
  };
  const Made made[ADDED_OBJECTS] = {
      {ADDED_CUBE, "cube", {0, 0.5f, 0}, {0, 0, 0}, SLOT_CUBE},
      {ADDED_SPHERE, "sphere", {0, 0.5f, -2.5f}, {0, 0, 0}, SLOT_SPHERE},
      // The script's physics drops these three onto the floor: each starts
      // DROP_HEIGHT above the place where its lowest vertex meets the floor
      // (the pyramid and the prism are 2 high, the torus's tube 0.7 thick).
      {ADDED_PYRAMID, "pyramid", {-3.5f, FLOOR_Y - 1.0f - DROP_HEIGHT, 2.0f}, {-90, 0, 0}, SLOT_PYRAMID},
      {ADDED_PRISM, "prism", {3.5f, FLOOR_Y - 1.0f - DROP_HEIGHT, 2.0f}, {0, 0, 0}, SLOT_PRISM},
      {ADDED_TORUS, "torus", {0, FLOOR_Y - 0.35f - DROP_HEIGHT, 0}, {0, 0, 0}, SLOT_TORUS},
  };
  for (const Made& m : made) {
    CObject3D* o = Shape(m.name);
    qor::str_copy(o->Name, m.name);
    o->Coo = m.at;
    o->Rot = m.rot;
    PlaceAdded(s, m.n, o, m.slot);
  }
  s.nbAddedObjects = ADDED_OBJECTS;
}

// A plan of the room seen from above: the floor's checker framed by the
// four wall hues.
Picture thumbnail() {
  Picture p(THUMB_SIDE, THUMB_SIDE);
  const int edge = 6;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      Hue c = ((x / 8) + (y / 8)) % 2 ? Hue{120, 100, 80} : Hue{200, 180, 140};
      if (y < edge) c = WALL_HUES[0];
      else if (x >= p.w - edge) c = WALL_HUES[1];
      else if (y >= p.h - edge) c = WALL_HUES[2];
      else if (x < edge) c = WALL_HUES[3];
      p.set(x, y, c);
    }
  return p;
}

// The loading picture: a dark gradient with the four wall hues as bands.
Picture splash() {
  Picture p(SPLASH_W, SPLASH_H);
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      Hue c{20, 24, 40 + y * 60 / p.h};
      int band = (x - 96) / 80;
      if (y >= 100 && y < 156 && x >= 96 && x < 416 && (x - 96) % 80 < 72) c = WALL_HUES[band];
      p.set(x, y, c);
    }
  return p;
}

// One second of a 245 Hz tone with two harmonics at 22,050 Hz: 90 samples
// a period, so the loop repeats without a seam.
std::vector<uint8_t> loop_sound() {
  std::vector<int16_t> s(LOOP_RATE);
  for (int i = 0; i < LOOP_RATE; i++) {
    const double t = 2 * M_PI * LOOP_HZ * i / LOOP_RATE;
    s[size_t(i)] = int16_t(std::lround(6000 * std::sin(t) + 3000 * std::sin(2 * t) + 1500 * std::sin(3 * t)));
  }
  return EncodeWavMono16(s.data(), s.size(), LOOP_RATE);
}

// The MOD layout: big-endian words, 31 sample headers, 128 orders, the
// "M.K." tag, patterns of 64 rows x 4 cells, then signed 8-bit samples.
void put_be16(std::vector<uint8_t>& b, int v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

std::array<uint8_t, 4> mod_cell(int period, int sample, int effect, int param) {
  return {uint8_t((sample & 0xF0) | (period >> 8)), uint8_t(period), uint8_t(((sample & 15) << 4) | effect),
          uint8_t(param)};
}

}  // namespace

std::vector<uint8_t> MusicModule() {
  constexpr int SAMPLE_BYTES[3] = {256, 256, 3000};
  std::vector<int8_t> samples[3];
  for (int i = 0; i < 256; i++) {
    samples[0].push_back(int8_t(std::lround(70.0 * (2.0 * (i % 64) / 64.0 - 1.0))));  // saw bass
    samples[1].push_back(int8_t(std::lround(100.0 * std::sin(2 * M_PI * (i % 64) / 64.0))));  // sine lead
  }
  for (int i = 0; i < SAMPLE_BYTES[2]; i++) {
    const double t = double(i) / SAMPLE_BYTES[2];
    samples[2].push_back(int8_t(std::lround(64.0 * std::exp(-3 * t) * std::sin(2 * M_PI * 40 * t))));  // drum
  }
  std::vector<uint8_t> b(20, 0);
  std::memcpy(b.data(), "demo", 4);
  const char* names[3] = {"bass", "lead", "drum"};
  const int volumes[3] = {48, 40, 64};
  for (int i = 0; i < 31; i++) {
    std::vector<uint8_t> h(22, 0);
    if (i < 3) std::memcpy(h.data(), names[i], std::strlen(names[i]));
    b.insert(b.end(), h.begin(), h.end());
    put_be16(b, i < 3 ? SAMPLE_BYTES[i] / 2 : 0);
    b.push_back(0);
    b.push_back(uint8_t(i < 3 ? volumes[i] : 0));
    put_be16(b, 0);
    put_be16(b, i < 2 ? SAMPLE_BYTES[i] / 2 : 1);  // the bass and lead loop whole
  }
  const uint8_t orders[4] = {0, 1, 0, 1};
  b.push_back(4);
  b.push_back(127);
  for (int i = 0; i < 128; i++) b.push_back(i < 4 ? orders[i] : 0);
  for (char c : std::string("M.K.")) b.push_back(uint8_t(c));
  // Amiga periods of the notes used: C-1 G-1 A#1, D-2 E-2 F-2 G-2 A-2, C-3.
  constexpr int C1 = 856, G1 = 570, AS1 = 480, D2 = 381, E2 = 339, F2 = 320, G2 = 285, A2 = 254, C3 = 214;
  const int bass[4] = {C1, C1, G1, AS1};
  const int lead[8] = {E2, G2, C3, G2, A2, F2, D2, G2};
  for (int k = 0; k < 2; k++) {
    std::array<uint8_t, 4> cells[64][4] = {};
    for (int r = 0; r < 64; r += 8) {
      cells[r][0] = mod_cell(bass[(r / 16) % 4], 1, 0, 0);
      cells[r][2] = mod_cell(C1, 3, 0, 0);
      const bool vibrato = r % 16 != 0;
      cells[r + 4][1] = mod_cell(lead[(r / 8 + 4 * k) % 8], 2, vibrato ? 4 : 0, vibrato ? 0x34 : 0);
    }
    cells[0][3] = mod_cell(0, 0, 15, 5);  // speed 5
    for (auto& row : cells)
      for (auto& c : row) b.insert(b.end(), c.begin(), c.end());
  }
  for (const auto& s : samples)
    for (int8_t v : s) b.push_back(uint8_t(v));
  return b;
}

namespace {

char* dup_text(const char* t) {
  size_t n = strlen(t) + 1;
  char* s = (char*)malloc(n);
  if (s) memcpy(s, t, n);
  return s;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

const char* const SHAPE_NAMES = "cube, sphere, pyramid, prism, torus";

void AddTexture(QOR& s, int slot, int w, int h, const unsigned char* rgba) {
  Picture p(w, h);
  memcpy(p.rgba.data(), rgba, p.rgba.size());
  InfoTexture& t = s.Textures[slot];
  t.used = 1;
  t.width = p.w;
  t.height = p.h;
  t.opacity = 100;
  t.hasAlpha = has_alpha(p) ? 1 : 0;
  t.pixels = copy_bytes(p.rgba);
  std::vector<uint8_t> png = encode_png(p);
  t.png = copy_bytes(png);
  t.pngSize = t.png ? (uint32_t)png.size() : 0;
}

CObject3D* Shape(const char* name) {
  auto* o = new CObject3D();
  if (!strcmp(name, "cube")) {
    o->Cube2(2, 2, 2);
  } else if (!strcmp(name, "sphere")) {
    o->Sphere(0.9f, 16);
  } else if (!strcmp(name, "pyramid")) {
    o->Pyramid(2, 2, 2);
  } else if (!strcmp(name, "prism")) {
    // The prism faces into itself: turned to face out.
    o->Prism(1, 2);
    o->InverseOrientation();
  } else if (!strcmp(name, "torus")) {
    // The torus faces into its tube: turned to face out, as the prism. Its
    // 8 tube steps put a vertex at the tube's bottom (a multiple of 4),
    // and keep its 64 clones cheap to draw.
    o->Tore(1.2f, 0.35f, 8);
    o->InverseOrientation();
  } else {
    delete o;
    return nullptr;
  }
  return o;
}

// M follows Coo and Rot until a script moves the object.
void PlaceAdded(QOR& s, int n, CObject3D* o, int slot) {
  paint(o, slot);
  o->M = o->PlacementMatrix();
  o->MR = o->M.Transform();
  s.AddedObjects[n] = o;
  s.AddedObjectKinds[n] = 1;
  if (s.nbAddedObjects <= n) s.nbAddedObjects = n + 1;
}

void AddLight(QOR& s) {
  LightRecord& l = s.Lights[0];
  l.Position = {-3.0f, -3.0f, 3.0f};
  l.Color[0] = l.Color[1] = l.Color[2] = 1.0f;
  l.Range = 40.0f;
  // Read by the lightmap computation alone (the effects fall off by the
  // range): the baked ceiling takes Color x cos / (Attenuation x distance).
  l.Attenuation = DEMO_LIGHT_ATTENUATION;
  l.Enabled = 1;
  l.Diffuse = {1, 1, 1, 1};
  l.Specular = {1, 1, 1, 1};
  l.CastsShadow = 1;
  s.nbLights = 1;
}

void AddLighting(QOR& s) {
  AddLight(s);
  QORLightmap& m = s.Lightmaps[0];
  m.factor = 4;
  const int d = m.factor * SIZE_LIGHTMAPS / 4;
  m.pixels = (uint8_t*)malloc((size_t)d * d * 4);
  if (m.pixels) memset(m.pixels, 255, (size_t)d * d * 4);
  s.nbLightmaps = 1;
}

CTree* FigureTree() {
  CTree* t = new CTree();
  t->Biped();
  // The preset's feet stand at y = 30.
  t->Scale(FIGURE_SCALE, FIGURE_SCALE, FIGURE_SCALE);
  t->Translate(FIGURE_X, FLOOR_Y - 30 * FIGURE_SCALE, FIGURE_Z);
  return t;
}

namespace {

struct Bone {
  CVector from, to;
  int node, next;
  float half;  // half the box's side
};

CVector crossed(const CVector& a, const CVector& b) {
  CVector c;
  c.cross(a, b);
  return c;
}

// A box of 8 vertices and 12 faces along the bone, facing out. The near
// end follows the bone's node; the far end takes FAR_SHARE of the next.
void bone_box(CObject3D* o, int first, int firstFace, const Bone& b) {
  constexpr float FAR_SHARE = 0.3f;
  const CVector axis = b.to - b.from;
  CVector side = crossed(axis, {0, 0, 1});
  if (side.Norme() < 1e-4f) side = crossed(axis, {1, 0, 0});
  side.Normalise();
  CVector up = crossed(side, axis);
  up.Normalise();
  for (int k = 0; k < 8; k++) {
    const CVector end = k & 4 ? b.to : b.from;
    const float su = k & 1 ? b.half : -b.half, sv = k & 2 ? b.half : -b.half;
    CVertex& v = o->Vertices[first + k];
    v.Stok = end + side * su + up * sv;
    v.Map.Init(0.5f, 0.5f);
    const uint16_t bones[4] = {(uint16_t)b.node, (uint16_t)b.next, 0, 0};
    PackBones(v.Map2, bones);
    const float share = k & 4 ? FAR_SHARE : 0.0f;
    v.Diffuse = {1 - share, share, 0, 0};
  }
  // The six sides as corner quads of the cube's k bits.
  const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  const CVector centre = (b.from + b.to) * 0.5f;
  for (int q = 0; q < 6; q++) {
    for (int h = 0; h < 2; h++) {
      int a = first + quads[q][0], c1 = first + quads[q][1 + h], c2 = first + quads[q][2 + h];
      const CVector& p0 = o->Vertices[a].Stok;
      // Face normals are (P2 - P0) x (P1 - P0): turned to point away from
      // the bone.
      const CVector n = crossed(o->Vertices[c2].Stok - p0, o->Vertices[c1].Stok - p0);
      const CVector mid = (p0 + o->Vertices[c1].Stok + o->Vertices[c2].Stok) * (1.0f / 3.0f);
      if (n.dot(mid - centre) < 0) std::swap(c1, c2);
      o->Faces[firstFace + 2 * q + h].Init(a, c1, c2);
    }
  }
}

}  // namespace

CObject3D* FigureMesh(const CTree& tree) {
  constexpr float HALF = 0.13f, HEAD_HALF = 0.25f;
  std::vector<Bone> bones;
  std::vector<CNode*> nodes{tree.root};
  while (!nodes.empty()) {
    CNode* n = nodes.back();
    nodes.pop_back();
    for (int c = 0; c < n->nbChildren; c++) {
      CNode* k = n->children[c];
      bones.push_back({n->pivot, k->pivot, n->id, k->id, k->nbChildren == 0 && !strcmp(k->name, "head") ? HEAD_HALF : HALF});
      nodes.push_back(k);
    }
  }
  auto* o = new CObject3D();
  prim::Begin(o, 8 * (int)bones.size(), 12 * (int)bones.size(), "OBJ");
  for (size_t i = 0; i < bones.size(); i++) bone_box(o, 8 * (int)i, 12 * (int)i, bones[i]);
  prim::FinishNormals(o);
  for (int f = 0; f < o->nFaces; f++) {
    CFace& face = o->Faces[f];
    face.nT = (short)SLOT_FIGURE;
    face.nT2 = 0;
    face.nL = 0;
    face.mp0 = face.mp1 = face.mp2 = o->Vertices[face.n0].Map;
  }
  o->Coo = {0, 0, 0};
  o->Rot = {0, 0, 0};
  o->M.Id();
  o->MR.Id();
  o->CalculateNormals(-1);
  return o;
}

bool SavePackage(QOR& s, const std::string& path, std::string* error) {
  if (s.Save(path.c_str(), true, 0, false, 0) == QOR_SAVE_OK) return true;
  if (error) *error = "cannot write " + path;
  return false;
}

void Build(QOR& s) {
  add_room(s);
  add_shapes(s);
  add_textures(s);
  add_tree(s);
  add_figure(s);
  add_mirror(s);
  add_room_space(s);
  add_clock(s);
  AddLight(s);
  s.AmbientColor = s.InteriorColor = {DEMO_AMBIENT, DEMO_AMBIENT, DEMO_AMBIENT, 1};
  s.FocusObject = s.FocusObject2 = -1;
  qor::str_copy(s.Comment, "Demo room: a lit, textured room with a turning cube, a sliding sphere and three shapes that fall onto the floor, all casting shadows, and a mirror in the left wall.");
  std::vector<uint8_t> thumb = encode_png(thumbnail());
  s.SetThumb(thumb.data(), (int)thumb.size());
  s.TextBuffers[0] = dup_text(SCRIPT);
  const std::vector<uint8_t> loop = loop_sound();
  s.AddInsideFile(LOOP_NAME, loop.data(), int(loop.size()));
  s.AddInsideFile(CLONE_EFFECT_NAME, reinterpret_cast<const uint8_t*>(CLONE_EFFECT), int(strlen(CLONE_EFFECT)));
  s.AddInsideFile(GLOW_EFFECT_NAME, reinterpret_cast<const uint8_t*>(GLOW_EFFECT), int(strlen(GLOW_EFFECT)));
  const std::vector<uint8_t> map = CloudMap();
  Picture packed(128, 128);
  packed.rgba = map;
  const std::vector<uint8_t> map_png = encode_png(packed);
  s.AddInsideFile(CLOUD_MAP_NAME, map_png.data(), int(map_png.size()));
  const std::vector<uint8_t> music = MusicModule();
  s.AddInsideFile(MUSIC_NAME, music.data(), int(music.size()));
}

std::vector<uint8_t> CloudMap() {
  constexpr int SIDE = 256;
  std::vector<uint8_t> map((size_t)SIDE * SIDE);
  for (int v = 0; v < SIDE; v++)
    for (int u = 0; u < SIDE; u++) {
      const double a = 6.283185307 * u / SIDE, b = 6.283185307 * v / SIDE;
      map[(size_t)v * SIDE + u] = (uint8_t)std::lround(115.0 + 115.0 * std::sin(a) * std::cos(b));
    }
  // The cloud row draws pairs (e, f) from the sequence and reads cell
  // (int(0.0256 e), int(0.0256 f)), e and f the draws modulo 10,000.
  int spots = 0;
  for (int k = 0; k + 1 < RAND_TABLE_SIZE && spots < CLOUD_SPOTS; k += 2) {
    const int e = FILE_RAND[k] % 10000, f = FILE_RAND[k + 1] % 10000;
    const int u = int(float(e) * 0.0256f), v = int(float(f) * 0.0256f);
    if (u < CLOUD_WINDOW[0] || v < CLOUD_WINDOW[1] || u > CLOUD_WINDOW[2] || v > CLOUD_WINDOW[3]) continue;
    uint8_t& m = map[(size_t)v * SIDE + u];
    spots += m != 255;
    m = 255;
  }
  return map;
}

bool Write(const std::string& folder, std::string* error) {
  auto scene = std::make_unique<QOR>();
  Build(*scene);
  const bool saved = SavePackage(*scene, folder + "/" + PACKAGE_NAME, error);
  scene->Clean();
  if (!saved) return false;
  std::vector<uint8_t> png = encode_png(splash());
  const std::string splash_path = folder + "/" + SPLASH_NAME;
  if (png.empty() || !write_file(splash_path, png)) {
    if (error) *error = "cannot write " + splash_path;
    return false;
  }
  return true;
}

}  // namespace demo
