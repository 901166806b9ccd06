[VERTEXFORMAT]
	XYZ NORMAL
[DEFINES]
	MATRIX MODEL;
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos *4 MODEL;
	[SHADER]
		Out = Position;
[PASS1]
	[FUNCTIONS]
		twice(float4 p)
		{
			q = p + p;
			q;
		};
	[POSITION]
		oPos = twice(iPos) *4 MODEL;
	[DIFFUSE]
		oDiffuse.xyz = iNorm.xyz;
	[SHADER]
		Out = Diffuse;
[END]
