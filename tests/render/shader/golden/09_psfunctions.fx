[VERTEXFORMAT]
	XYZ DIFFUSE
[DEFINES]
	MATRIX MODEL;
	PSVECTOR TINT;
[PSFUNCTIONS]
	tinted(float4 c)
	{
		t = c * TINT;
		t;
	};
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos *4 MODEL;
	[DIFFUSE]
		oDiffuse = iDiffuse;
	[SHADER]
		Out = tinted(Diffuse);
[END]
