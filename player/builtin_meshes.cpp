// The environment sphere and the arrow mesh of the engine initialisation.
#include "player/builtin_meshes.h"

#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"

CVertexBuffer vbEnv;
CVertexBuffer vbArrow;
CObject3D objArrow;

// The sky: the sky texture at the sphere's coordinates, darkened towards a
// grey night by KOEF.x, with stars where the light is bluish, above the
// horizon and where a value noise of the position is high, and a red and
// green glow scaled by KOEF.y. Mapping 0 carries the texture coordinates
// with z = 1 - |normal.y|, mapping 1 the position. The value noise reads
// the red and green of one texel of the random texture as two neighbouring
// z layers, which its green channel holds shifted by (41, 19).
const char* const SKY_EFFECT_TEXT = R"([VERTEXFORMAT]
	XYZ NORMAL TEX0
[DEFINES]
	TEXTURE Tex;
	TEXTURE Noise;
	MATRIX MODEL;
	PSVECTOR KOEF;
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos *4 MODEL;
	[MAPPING0]
		t.xy = iTexture0.xy;
		t.z = abs(iNorm.y);
		t.z = 1.0 - t.z;
		t.w = 0.0;
		oTexture0 = t;
	[MAPPING1]
		oTexture1 = iPos;
	[SHADER]
		light = sample(0,Tex0);
		g.x = light.x * 0.3;
		h.x = light.y * 0.6;
		g.x = g.x + h.x;
		h.x = light.z * 0.1;
		g.x = g.x + h.x;
		g.x = g.x * g.x;
		g.x = g.x * g.x;
		g.x = g.x * 0.43;
		night = g.xxxx;
		c = mix(light, night, KOEF.xxxx);
		p = floor(Tex1);
		f = fract(Tex1);
		w = f * 2.0;
		w = 3.0 - w;
		f = f * f;
		f = f * w;
		q.xy = p.zz * vec2(41.0,19.0);
		q.xy = q.xy + p.xy;
		q.xy = q.xy + f.xy;
		q.xy = q.xy + vec2(20.5,0.5);
		q.xy = q.xy * 0.00390625;
		r = sample(1,q.xy);
		n.x = mix(r.x, r.y, f.z);
		n.x = n.x * 2.0;
		n.x = n.x - 1.0;
		n.x = n.x * 1.12;
		s.x = mix(0.0, light.z, KOEF.x);
		s.x = s.x * Tex0.z;
		d.x = light.y - light.z;
		d.x = abs(d.x);
		if (Tex1.y<0.0) s.x = 0.0;
		if (d.x<0.15) s.x = 0.0;
		if (n.x<0.92) s.x = 0.0;
		c.xyz = c.xyz + s.xxx;
		e.x = Tex0.z * KOEF.y;
		e.y = e.x * 0.08;
		e.x = e.x * 0.4;
		c.x = c.x + e.x;
		c.y = c.y + e.y;
		c.w = 1.0;
		Out = c;
	[RENDER_STATE]
		Blend False
		SrcBlend SrcAlpha
		DstBlend InvSrcAlpha
		Texture[0] Tex
		Texture[1] Noise
		TextureCoordinate[0] TexCoo0
		Mip[1] Point
[END]
)";

namespace {

void make_white(CObject3D& o) {
  for (int i = 0; i < o.nVertices; i++) o.Vertices[i].SetDiffuse(1, 1, 1, 1);
}

}  // namespace

const char* BuildEnvironmentSphere() {
  CObject3D sphere;
  sphere.OpenSphere2(500, 32, 0);
  sphere.CalculateNormals(-1);
  make_white(sphere);
  vbEnv.Release();
  vbEnv.CreateFrom2(&sphere, BUILTIN_MESH_MASK);
  sphere.Free();
  const char* error = vbEnv.SetVertexProgram(SKY_EFFECT_TEXT);
  if (error) return error;
  vbEnv.setVector4("KOEF", {0, 0, 0, 0});
  vbEnv.setTexture("Noise", SKY_NOISE_TEXTURE);
  return nullptr;
}

void BuildArrow() {
  objArrow.Free();
  objArrow.Arrow(1.5f, 0.025f, 8);
  make_white(objArrow);
  vbArrow.Release();
  vbArrow.CreateFrom2(&objArrow, BUILTIN_MESH_MASK);
}
