[VERTEXFORMAT]
	XYZ NORMAL DIFFUSE TEX0
[DEFINES]
	MATRIX MODEL;
	VECTOR LIGHT;
	PSVECTOR TINT;
	TEXTURE Base;
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos *4 MODEL;
	[DIFFUSE]
		oDiffuse = iDiffuse;
	[MAPPING0]
		oTexture0.xy = iTexture0.xy;
	[SHADER]
		Out = Diffuse * TINT;
[PASS1]
	[POSITION]
		oPos = iPos *4 MODEL;
	[RENDER_STATE]
		BLEND TRUE
		SRCBLEND ONE
		DSTBLEND ONE
[PASS2]
	[PSFUNCTIONS]
		shade(float4 c)
		{
			s = c * TINT;
			s;
		};
	[POSITION]
		oPos = iPos *4 MODEL;
	[DIFFUSE]
		oDiffuse = iNorm | LIGHT;
	[SHADER]
		Out = shade(Diffuse);
[END]
