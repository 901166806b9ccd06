// mesh 2
[VERTEXFORMAT]
	XYZ BLEND NORMAL TEX0
[DEFINES]
	MATRIX VIEWPROJ;
	MATRIX BONES[32];
[TECHNIQUE]
[PASS0]
	[POSITION]
		p = iPos *4 BONES[iWIndices.x];
		oPos = p *4 VIEWPROJ;
	[DIFFUSE]
		oDiffuse = iWeights;
	[MAPPING0]
		oTexture0.xy = iTexture0.xy;
	[SHADER]
		Out = Diffuse;
[END]
