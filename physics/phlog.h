#pragma once
// The physics debug log: lines "[context]: text" with an optional value,
// kept in memory until written out. Not for use by two threads at once.
#include "foundation/list.h"
#include "foundation/maths.h"
#include "foundation/quaternion.h"

constexpr int PH_CONTEXT_SIZE = 1024;  // the context text, NUL included
constexpr int PH_LINE_SIZE = 1032;     // a formatted line, NUL included

extern char PH_Context[PH_CONTEXT_SIZE];
// The lines, each its own new[] allocation, owned by the log.
extern CList<char*> Log_Physic;

// Copies `text` into the context, cut to its room.
void PH_SetContext(const char* text);
// Appends one line, cut to PH_LINE_SIZE - 1 characters.
void PH_Log(const char* text);
void PH_Log(const char* text, int value);
void PH_Log(const char* text, float value);
void PH_Log(const char* text, CVector v);
void PH_Log(const char* text, CQuaternion q);
// Writes every line followed by "\n"; 0 when the file cannot be opened,
// else the result of closing it. The lines stay.
int PH_WriteLog(const char* path);
// Deletes every line.
void PH_ClearLog();
