#pragma once
// The after-frame texture update. Built-ins and loader threads never upload
// pixels to the GPU: they write a slot's pixels completely and then raise
// the slot's request (a release store), and UPDATEMEGAZOB, on the main
// thread once per frame between the frame's drawing and its presentation,
// takes every raised request of every loaded scene (an acquire load),
// rebuilds that slot's render textures once and clears the request. Any
// number of raises in one frame costs one rebuild.
class QOR;

// The scene the texture built-ins address: the primary scene at start, set
// by setTextureScene and back to the primary scene when the script stops.
extern QOR* ActualTextureScene;

// Raise slot n's texture or bump request; nothing for n outside 0..447.
void RaiseTextureUpdate(QOR& s, int n);
void RaiseBumpUpdate(QOR& s, int n);
// The request as it stands (acquire): 1 raised, 0 none.
int TextureUpdateRaised(const QOR& s, int n);
int BumpUpdateRaised(const QOR& s, int n);

// Applies one scene's raised requests, slot by slot, with its texture
// tables already current in the render API.
void ApplyTextureUpdates(QOR& s);
// Every loaded secondary scene's requests (with its tables current), the
// module scene's, then the primary scene's.
void UPDATEMEGAZOB();

// Installs the script pixel-map lookup over ActualTextureScene's slots.
void TextureMapsInstall();
