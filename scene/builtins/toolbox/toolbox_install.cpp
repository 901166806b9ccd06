// The toolbox operations handed to the edit command language, which sits
// below the toolbox and reaches them through its edit_ops pointers.
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/builtins/toolbox/toolbox_navmesh.h"
#include "scene/builtins/toolbox/toolbox_scatter.h"
#include "scene/edit/edit_command.h"

void EditToolboxInstall() {
  edit_ops::GeneratorCommands = GeneratorCommands;
  edit_ops::CreateImpostors = CreateImpostors;
  edit_ops::CreateGrass = [](QOR& s, const int* g, int noUnder) {
    CreateGrass(s, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], noUnder);
  };
  edit_ops::CreatePlumes = CreatePlumes;
  edit_ops::WorldObjectRemoved = WorldManageNavMeshWhenDeleted;
  edit_ops::AddedObjectRemoved = AddedManageNavMeshWhenDeleted;
}
