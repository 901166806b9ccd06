[VERTEXFORMAT]
	XYZ DIFFUSE SPECULAR
[DEFINES]
	MATRIX MODEL;
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos *4 MODEL;
	[DIFFUSE]
		oDiffuse = iDiffuse;
	[SPECULAR]
		oSpecular = iSpecular;
	[SHADER]
		Out = Diffuse + Specular;
[END]
