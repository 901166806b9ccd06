#pragma once
// Modelling built-ins over volumes, forms, script fields and pictures:
// the voxel store and its meshes (volumes.cpp, volume_mesh.cpp), the 2D
// forms with their file, sweeps and editor (forms.cpp, forms_sweep.cpp,
// form_editor.cpp), script-defined implicit surfaces
// (implicit_surfaces.cpp) and image outlines (image_outlines.cpp).
#include <cstdint>

class CObject3D;
struct CVector;
class CVertexBuffer;

void VolumeBuiltinsInstall();
void VolumeMeshBuiltinsInstall();
void FormBuiltinsInstall();
void FormSweepBuiltinsInstall();
void FormEditorBuiltinsInstall();
void ImplicitSurfaceBuiltinsInstall();
void ImageOutlineBuiltinsInstall();
// All of the above.
void ShapeBuiltinsInstall();

// The sampling box of the implicit surfaces.
void ImplicitSurfaceBox(CVector& mn, CVector& mx);
// The basement of the image outlines: the vertices opposite each open edge
// of a face that has a neighbour move by depth against its normal.
void DoBasement(CObject3D* mesh, float depth);
extern float TAG_MARCHING2D_BASEMENT;
extern int32_t POST_MARCHING;

// The input the form editor reads and consumes: the mouse button (its
// state cleared when a click is consumed), the mouse position and the key
// table (entries 256 and 257 the up and down arrows, cleared when read).
// The player points it at the platform's snapshot; null entries read as
// no input.
struct FormEditorInput {
  int* button = nullptr;
  const int* x = nullptr;
  const int* y = nullptr;
  int* keys = nullptr;  // at least 258 entries
};
extern FormEditorInput FORM_EDITOR_INPUT;
constexpr int FORM_KEY_UP = 256;
constexpr int FORM_KEY_DOWN = 257;

// The buffer of the last volume meshing; null before any.
CVertexBuffer* VolumeVertexBuffer();

// What the rows that replace an added object's mesh need of the current
// object of the object rows: the added object it names (-1 when it names
// none, a world object, or a mesh replaced since), the notice that the
// mesh of added object n was replaced (what pointed at the old mesh is
// stale), and making added object n current. The object rows install
// their own; until then no object is current.
struct ShapeCurrentObject {
  int32_t (*added)() = nullptr;
  void (*replaced)(int32_t n) = nullptr;
  void (*select)(int32_t n) = nullptr;
};
extern ShapeCurrentObject SHAPE_CURRENT_OBJECT;

// Puts mesh in added slot n of the running scene in place of its mesh
// (released), as the rows that rebuild an added object do; false without
// a scene or an object in that slot.
bool ReplaceAddedMesh(int n, CObject3D* mesh);
// Appends mesh as a new added object of the running scene; its number, or
// -1 (mesh released) without a scene or a free slot.
int32_t AppendAddedMesh(CObject3D* mesh);
