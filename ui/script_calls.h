#pragma once
// What the GUI core needs of the script language: the functions scripts
// bind to events, and the reader of descriptor files. The core keeps script
// functions as handles and knows nothing of the compiler: the GUI
// built-ins, which sit above both, fill this table when they are installed
// (GuiWindowingHooksInstall). With an entry left null no name finds a
// function, a bound function is not run and no descriptor file is read.
struct Fonction;
struct els;

struct GuiScriptCalls {
  // The user function `name` of the running program; null when there is
  // none (or no program runs).
  Fonction* (*user_function)(const char* name) = nullptr;
  // Runs f with no arguments.
  void (*run)(Fonction* f) = nullptr;
  // Reads the grouped descriptor file at path into the variables the table
  // describes; false when it cannot be read. The texts it stores stay valid
  // until free_descriptor.
  bool (*read_descriptor)(els* table, const char* path) = nullptr;
  void (*free_descriptor)() = nullptr;
};

extern GuiScriptCalls gui_script_calls;
