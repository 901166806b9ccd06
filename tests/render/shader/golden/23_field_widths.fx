[VERTEXFORMAT]
	XYZ DIFFUSE TEX0 TEX1
[DEFINES]
	MATRIX MODEL;
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos *4 MODEL;
	[DIFFUSE]
		oDiffuse = iDiffuse;
	[MAPPING0]
		oTexture0 = iTexture0;
	[MAPPING1]
		oTexture1.xy = iTexture1;
	[SHADER]
		c.xy = Tex0 + Tex1;
		d = Diffuse * Tex0;
		Out = d;
		Out.x = c.x * SCALAR_HALF;
[END]
