[VERTEXFORMAT]
	XYZ TEX0
[DEFINES]
	MATRIX MODEL;
	TEXTUREVS Height;
	TEXTUREVS Detail;
	TEXTURE Base;
[FUNCTIONS]
	lift(float4 p)
	{
		q = p * 2;
		q;
	};
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = lift(iPos) *4 MODEL;
	[MAPPING0]
		oTexture0.xy = iTexture0.xy;
	[SHADER]
		Out = Tex0;
[END]
