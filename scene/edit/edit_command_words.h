#pragma once
// The word table of the editing command language: every command the
// interpreter takes, in groups, with its arguments and their presets, what
// it acts on, what it does and how the call ends, and for each group what
// its commands refuse or leave alone. The list is edit_command_words.inc;
// tools/docs_gen writes docs/edit-commands.md from it, the numbered-command
// keys and ADD_SHAPE_WORDS, and the tests check it against the interpreter
// both ways: every command word the interpreter tests is listed, and the
// interpreter takes every line listed and ends it as the table says.

#include <string>
#include <vector>

struct EditWordEntry {
  const char* group;     // a group's heading entry: its title; null on a command
  const char* note;      // heading: what holds for all its commands ("" none)
  const char* refusals;  // heading: what the group refuses or does nothing on, items split by " | "
  const char* words;     // command: the word-1 values it covers, split by spaces
  const char* command;   // command: as written, with its words in backquotes
  const char* arguments; // the argument words, how they are read, their presets
  const char* acts_on;   // the objects or modes it works on, and its conditions
  const char* does;
  const char* after;     // "ends", "continues" (the later tests still run), ...
  int most;              // the words it reads with its longest form, its command words included; 0: its reader checks
};

extern const EditWordEntry EDIT_WORDS[];
extern const int EDIT_WORDS_COUNT;
// Whether a command of the table takes `word` as its word 1.
bool IsCommandWord(const char* word);
// The words 2 of the table's commands written with `word` as word 1 and a
// second word (TOGGLE: ADDED, SELECTION), in table order, each once.
std::vector<std::string> CommandForms(const char* word);
// The table's commands that a line may be: those of its word 1, narrowed
// to the ones whose form names word 2 where one does. Null-free, in table
// order; empty for a word 1 of no command.
std::vector<const EditWordEntry*> LineCommands(const char* word1, const char* word2);
// The words a line of the command reads when its word 1 is `word1`: `most`
// for its longest form, less the words a shorter form written with word1
// lacks (`SETEMPTY` reads one word where `SET EMPTY` reads two). 0 where
// the command's reader counts.
int MostWords(const EditWordEntry& e, const char* word1);
