#pragma once
// Queries on structure references in statement texts: whether a text moves
// whole structures, whether it involves a structure other than vector,
// matrix and pixel, method calls on those three, the address of a member
// named by an encoded reference, and whether a name is a text variable.
// Texts of any length are handled on growable copies.
#include "script/compiler/program.h"

extern const char* const matrix_methods[19];
extern const char* const vector_methods[2];
extern const char* const hash_methods[5];

bool TypeVariableStructure(Fonction* f, const char* source);
bool TypeVariableStructureVM(Fonction* f, const char* source);
// "M", "N", "L" or "H" method call text (valid until the function's scratch
// strings are emptied), null when the statement is no such call.
const char* GetOOMethod(Fonction* f, const char* source);
// Address of the member an encoded reference names, null when it names
// none or its record lies outside the variable.
void* IfStructureChar(Fonction* f, const char* text, int pos, int len);
bool TypeVariableChar2(Fonction* f, const char* name);
