#pragma once
// Removing objects from a scene: the current world or added object, one
// by number, every selected one, the selected light and the current
// vegetation entry. A removal releases what the scene holds for the
// object, closes the gap so that numbers stay dense, and moves every
// per-object table of the scene (drawing data, links, bone trees and node
// rows, selection flags, key-frame tracks) with its objects in one pass.
// A number outside the table does nothing.
class QOR;
class CObject3D;

// DeleteWorld, DeleteAdded, DeleteWorldSelected and DeleteAddedSelected:
// edit_command.h.
void DeleteWorldbyNum(QOR& s, int n);
void DeleteAddedbyNum(QOR& s, int n);
// The selected light of the scene's render API (SelectedLight): the last
// light takes its place.
void DeleteAmpoules(QOR& s);
// The vegetation entry SelectedObject: the last entry takes its place and
// the entry nearest to where it stood becomes current.
void DeleteVegetal(QOR& s);

// True when faces f1 and f2 of obj use the same three vertices in any
// order; false for a face number outside the mesh.
bool confou(const CObject3D* obj, int f1, int f2);

// The navigation meshes name world and added objects by number: every
// removal first runs their renaming rule (edit_ops::WorldObjectRemoved and
// AddedObjectRemoved, which the toolbox installs)
// for each object it removes.
