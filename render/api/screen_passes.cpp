// Full-rectangle screen passes (blur, bump, specular) and the device queries.
#include "render/api/api.h"

int G_Dot3 = 0;
int G_PS = 0;

void C3DAPIBASE::Blur(float, float, float, float, float, float, float, float, float) {}
void C3DAPIBASE::Blur(float, float, float, float, float, float, float, float, float, float) {}
void C3DAPIBASE::DoBump(float, float, float, float, int, int, int, int, float, float, float, float) {}
void C3DAPIBASE::DoSpecular(float, float, float, float, int, int, float, float, float, float) {}
int C3DAPIBASE::GetSurfaceActive() const { return 0; }
int C3DAPIBASE::CheckDevice(int) const { return 0; }
