// mesh 1
[VERTEXFORMAT]
	MORPH
[DEFINES]
	MATRIX MODEL;
	VECTOR BLENDING;
[TECHNIQUE]
[PASS0]
	[POSITION]
		p = iPos + BLENDING.x * (iPos2 - iPos);
		oPos = p *4 MODEL;
	[MAPPING0]
		oTexture0.xy = iTexture0.xy;
	[SHADER]
		Out = Tex0;
[END]
