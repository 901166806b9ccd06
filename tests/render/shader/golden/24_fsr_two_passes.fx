[VERTEXFORMAT]
	XYZ TEX0
[DEFINES]
	TEXTURE Base;
	PSVECTOR RCAS;
[TECHNIQUE]
	FSR
[PASS0]
	[POSITION]
		oPos = iPos;
	[MAPPING0]
		oTexture0.xy = iTexture0.xy;
	[SHADER]
		Out = fsrEASU(Tex0);
	[RENDER_STATE]
		TEXTURE[0] Base
[PASS1]
	[POSITION]
		oPos = iPos;
	[MAPPING0]
		oTexture0.xy = iTexture0.xy;
	[SHADER]
		Out = fsrRCAS(RCAS.x,Tex0);
	[RENDER_STATE]
		TEXTURE[0] Base
[END]
