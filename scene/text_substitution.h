#pragma once
// Two-pattern substitution over file names and file contents, and the two
// matching predicates that go with it. The patterns are globals that start
// empty; an empty pattern never matches, so it substitutes nothing.
#include <cstddef>

constexpr int SUBSTITUTION_TEXT_SIZE = 1024;

extern char str_base[SUBSTITUTION_TEXT_SIZE];     // first pattern
extern char str_rename[SUBSTITUTION_TEXT_SIZE];   // its replacement
extern char str_base2[SUBSTITUTION_TEXT_SIZE];    // second pattern
extern char str_rename2[SUBSTITUTION_TEXT_SIZE];  // its replacement
extern char temp_str_renamefile[SUBSTITUTION_TEXT_SIZE];  // result of renamefile

// 1 when a is a prefix of b (an empty a is a prefix of anything), else 0.
int __match(const char* a, const char* b);
// 1 when a occurs in text; 0 for an empty text; 1 for an empty a otherwise.
int fullmatch(const char* a, const char* text);
// The name with both substitutions applied, into temp_str_renamefile; a
// result past its 1,024 bytes is cut.
void renamefile(const char* name);
// Applies both substitutions to the contents of the file at path. When the
// path holds neither pattern (and both are set) the file is rewritten in
// place; otherwise the result goes under the substituted name and the old
// file is removed once the new one is written. 0 done; -1 when the file
// does not open or the result cannot be written (the file and its name are
// left as they were).
int convert(const char* path);
