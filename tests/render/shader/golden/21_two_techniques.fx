[VERTEXFORMAT]
	XYZ DIFFUSE
[DEFINES]
	MATRIX MODEL;
[TECHNIQUE] MODEL3
[PASS0]
	[POSITION]
		oPos = iPos *4 MODEL;
	[DIFFUSE]
		oDiffuse = iDiffuse;
	[SHADER]
		Out = Diffuse;
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos;
	[SHADER]
		Out = Position;
[END]
