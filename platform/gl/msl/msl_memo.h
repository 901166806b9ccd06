#pragma once
// msl_to_glsl through a memo of the texts converted so far in this process
// (any thread): a scene load makes its draw effects again from the same
// texts, and their conversion is the dearest part of making an effect.
// What it gives is what msl_to_glsl gives for the same text and pass count,
// a refusal included. The memo holds at most MSL_MEMO_TEXTS texts; a new
// text when it is full empties it first.
#include "platform/gl/msl/msl_to_glsl.h"

constexpr int MSL_MEMO_TEXTS = 256;
bool msl_to_glsl_memo(const char* metal_text, int pass_count, MSLConversion& out);
