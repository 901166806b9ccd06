#pragma once
// docs/builtins.md, written from the registry's rows and their notes
// (tools/docs_gen).
#include <string>

std::string BuiltinsDocument();
