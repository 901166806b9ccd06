[VERTEXFORMAT]
	XYZ TEX0 TEX1 TEX2 TEX3
[DEFINES]
	MATRIX MODEL;
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos *4 MODEL;
	[MAPPING0]
		oTexture0.xy = iTexture0.xy;
	[MAPPING1]
		oTexture1.xy = iTexture1.xy;
	[MAPPING2]
		oTexture2.xy = iTexture2.xy;
	[MAPPING3]
		oTexture3.xy = iTexture3.xy;
	[SHADER]
		Out = Tex0.xyxy + Tex1.xyxy + Tex2.xyxy + Tex3.xyxy;
[END]
