#pragma once
// The small built-in table that implicit-surface formulas and procedural
// textures compile against (TranslateZ, with the class table ClassZ), the
// sampler sources it reads, the inside-test set-up, and the compiler that
// implicit surfaces reach through surface_program_compiler.
#include <cstdint>
#include <string>

#include "foundation/maths.h"
#include "script/compiler/program.h"

class ScriptCallSeries;

extern TranslationVars TranslateZ[];
extern TranslationClass ClassZ[];

// The current procedural texture and bump image (RGBA): set by the
// procedural-texture object while it evaluates; null: the samplers give 0.
extern uint8_t* textureraw;
extern int32_t texturew, textureh;
extern uint8_t* bumpraw;
extern int32_t bumpw, bumph;
// The int value of the compiled program's `alpha`, when it has one.
extern int32_t* alphavar;

// Recomputes every object's transformed vertices of ActualScene and the box
// of them all (ProceduralMin, ProceduralMax), before inside tests.
void InitSalesCommunautes();
extern CVector ProceduralMin, ProceduralMax;

// Compiles a formula program text against TranslateZ into program, its
// globals at their initial values; false (program released) on any
// diagnostic or without a LOOP function.
bool CompileFormulaProgram(const std::string& text, Program* program);

// Runs a formula program's LOOP once, apart from the scripts' fault record:
// a fault another program left recorded (the scene script's, another
// formula's budget) would make the formula's compiled statements do
// nothing, so the formula starts with none. A fault recorded before stays
// the recorded one afterwards; otherwise the formula's own stays. The
// executing function is given back as it was. With a series open on the
// same LOOP, the call goes through it (the same result).
void RunFormulaLoop(Fonction* loop, ScriptCallSeries* series = nullptr);

// The float function of the formula table named name ("sup", "Added" ...);
// null when the table has none. The general built-in registry binds the
// same operations to these.
FloatCallback ProceduralFunction(const char* name);

// Sets surface_program_compiler and surface_scene_prepare. Runs at start
// with the built-ins; running it again is harmless.
void ProceduralTableInstall();
