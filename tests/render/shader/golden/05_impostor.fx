[VERTEXFORMAT]
	XYZ IMPOSTOR
[DEFINES]
	MATRIX MODEL;
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos *4 MODEL;
	[MAPPING0]
		oTexture0.xy = iTexture1.xy;
	[MAPPING1]
		oTexture1.xy = iTexture2.xy;
	[SHADER]
		Out = Tex0 * Tex1;
[END]
