// Binds the rows of the volume, form, implicit-surface and image-outline
// units.
#include "scene/builtins/shapes/shape_rows.h"

void ShapeBuiltinsInstall() {
  VolumeBuiltinsInstall();
  VolumeMeshBuiltinsInstall();
  FormBuiltinsInstall();
  FormSweepBuiltinsInstall();
  FormEditorBuiltinsInstall();
  ImplicitSurfaceBuiltinsInstall();
  ImageOutlineBuiltinsInstall();
}
