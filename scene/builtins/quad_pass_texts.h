#pragma once
// The effect texts of the quad passes (quad_pass_texts.cpp), in the
// engine's effect language, and the holders that draw them.

class CVertexBuffer;

// Luminance 0.3 r + 0.6 g + 0.1 b as grey, alpha 1 (calculateExposition).
extern const char kQuadGrayscaleEffect[];
// rgb += (PARAM.x + luminance^PARAM.y) rgb, clamped, alpha 1 (quadExposure).
extern const char kQuadExposureEffect[];
// The FSR sharpener of the source at the destination's pixels, with the
// sharpness RCAS.x (quadFSR, quadFSRDim, the automatic pass).
extern const char kQuadRcasEffect[];
// The sharpener followed by the exposure curve (quadFSRExposure).
extern const char kQuadRcasExposureEffect[];
// The FSR upscaler, kept with its sizes.
extern const char kQuadEasuEffect[];

// The holder of a pass, made from its text on first use and kept for the
// process; null when the text did not translate (its message goes to the
// log, and nothing draws through it).
CVertexBuffer* PassHolder(CVertexBuffer*& vb, const char* text);
