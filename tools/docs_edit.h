#pragma once
// docs/edit-commands.md, written from the interpreter's word table and its
// numbered-command keys (tools/docs_gen).
#include <string>

// The worked example the document shows, relative to the source folder; a
// test plays it headless.
constexpr const char* EDIT_EXAMPLE_PATH = "tools/examples/second.txt";

// The whole document, with `example` as the worked example's script.
std::string EditCommandsDocument(const std::string& example);

// A table cell: '|' escaped, empty cells as a dash.
std::string MarkdownCell(const char* text);
