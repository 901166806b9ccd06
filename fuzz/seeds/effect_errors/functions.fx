[VERTEXFORMAT]
	XYZ NORMAL
[DEFINES]
	MATRIX MODEL;
	VECTOR LIGHT;
[FUNCTIONS]
	lit(float3 n)
	{
		r = n | LIGHT;
		r;
	};
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos *4 MODEL;
	[DIFFUSE]
		oDiffuse = lit(iNorm);
	[SHADER]
		Out = Diffuse;
[END]
