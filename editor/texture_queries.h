#pragma once
// Which textures the meshes of the scene use: the scene texture the
// texture window's selection stands for, the number of distinct textures of
// a mesh, and the selection of the object nearest to the camera target
// among those that use a texture.
#include <cstdint>

class CObject3D;
class QOR;

// Entries of the texture window table.
constexpr int TEXTURE_WINDOW_ENTRIES = 448;
// Entries shown (nothing fills the table in this system: 0).
extern int32_t NBRE_TEXTURES_TRENDER;
// The scene texture slot each entry shows.
extern int32_t CORRESPONDACE_TEXTURE[TEXTURE_WINDOW_ENTRIES];
// The selected entry, -1 for none.
extern int32_t SELECTED_TEXTURE_MODULE;

// The slot of the selected entry, or 0 when there is no valid selection (a
// count above the table's size is taken as the table's size).
int TextureFromWindowTexture();
// Distinct face texture numbers below 448 (read unsigned) of the mesh; 0
// for null.
int NumberOfTextures(const CObject3D* object);
// Selects the world or added object nearest to `Target` (strictly nearer
// than 1,000,000, ties to the earlier one, world before added) with a face
// of that texture number; the selection is kept when none qualifies.
void SelectObjectwithTexture(QOR& scene, int slot);
