#pragma once
// Where the mesh tools show the oriented boxes they fit: the editor's box
// overlay (editor/pob_display.h) sits above the mesh tools, so the program
// that owns the overlay installs its upload here. Null shows nothing.
class CObject3D;
struct CPOB;

// Shows `box`, expressed in the local frame of `mesh`, in overlay slot
// `slot`, replacing what the slot showed.
extern void (*OrientedBoxOverlayHook)(int slot, CObject3D* mesh, CPOB* box);
