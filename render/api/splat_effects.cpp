// The two splat effects in the engine's effect language. Gaussian splats
// (one triangle per splat) spread each triangle along the tangent frame of
// its normal and fade it by exp(-q^2) of the distance from its centre; disc
// splats (five vertices per splat) cut a noisy disc out of their texture.
#include "render/api/splat_effects.h"

const char* const shader_gaussiansplats = R"([VERTEXFORMAT]
	XYZ NORMAL DIFFUSE TEX0 TEX1
[DEFINES]
	TEXTURE Tex;
	TEXTURE Noise;
	PSVECTOR Color;
	PSVECTOR Ambient;
	MATRIX WORLD;
	MATRIX VIEWPROJ;
	MATRIX VIEW;
	CONST up=0.0,-1.0,0.0,0.0;
	CONST Scale=2.0,2.0,0.0,0.0;
[TECHNIQUE]
[PASS0]
	[POSITION]
		p = iPos *4 WORLD;
		N = iNorm *3 WORLD;
		n = normalize(N);
		T = tgt(n, up);
		B = n ^ T;
		k.x = iTexture1.x * 2.0;
		d = N * k.x;
		p.xyz = p.xyz + d.xyz;
		k.x = iTexture0.x * 2.0;
		T = T * k.x;
		k.y = iTexture0.y * 2.0;
		B = B * k.y;
		d = T + B;
		d = d * 0.5;
		d = d * iTexture1.y;
		p.xyz = p.xyz + d.xyz;
		oPos = p *4 VIEWPROJ;
	[DIFFUSE]
		oDiffuse = iDiffuse;
	[MAPPING0]
		m.xy = iTexture1.xy * Scale.xy;
		oTexture0.xy = m.xy;
	[SHADER]
		q.x = Tex0.x * Tex0.x;
		q.y = Tex0.y * Tex0.y;
		q.x = q.x + q.y;
		q.x = q.x * q.x;
		q.x = 0.0 - q.x;
		g.x = exp(q.x);
		if (g.x > 1.0) discard;
		c.xyz = Diffuse.xyz * Color.xyz;
		c.xyz = c.xyz + Ambient.xyz;
		c.w = Diffuse.w * g.x;
		Out = c;
	[RENDER_STATE]
		Blend True
		Texture[0] Tex
		Texture[1] Noise
		TextureCoordinate[0] TexCoo0
[END]
)";

const char* const shader_splats = R"([VERTEXFORMAT]
	XYZ NORMAL DIFFUSE TEX0 TEX1
[DEFINES]
	TEXTURE Tex;
	TEXTURE Noise;
	MATRIX WORLD;
	MATRIX VIEWPROJ;
[TECHNIQUE]
[PASS0]
	[POSITION]
		p = iPos *4 WORLD;
		oPos = p *4 VIEWPROJ;
	[DIFFUSE]
		oDiffuse = iDiffuse;
	[MAPPING0]
		oTexture0.xy = iTexture0.xy;
	[MAPPING1]
		oTexture1.xy = iTexture1.xy;
	[SHADER]
		s = sample(0,Tex0);
		a.x = s.w + 0.0088;
		if (Diffuse.x > a.x) discard;
		r.x = Tex1.x * Tex1.x;
		r.y = Tex1.y * Tex1.y;
		r.x = r.x + r.y;
		r.x = sqrt(r.x);
		r.x = min(r.x, 1.0);
		u.xy = Tex0.xy * 2.0;
		z = sample(1,u);
		r.y = r.x * r.x;
		r.y = r.y * r.y;
		a.x = 1.0 - r.y;
		z.x = z.x * 0.5;
		a.x = a.x - z.x;
		a.x = saturate(a.x);
		if (a.x < 0.4) discard;
		a.x = a.x - 0.4;
		a.x = a.x / 0.6;
		a.x = a.x * 0.5;
		s.w = a.x + 0.5;
		Out = s;
	[RENDER_STATE]
		Blend True
		Texture[0] Tex
		Texture[1] Noise
		TextureCoordinate[0] TexCoo0
		TextureCoordinate[1] TexCoo1
[END]
)";
