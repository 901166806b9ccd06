#pragma once
// Many calls in a row of one script function from the engine, such as a
// field sampled at every point of a grid. Each call gives what
// f->intExecute(nullptr, nullptr) gives, with the same budget, faults and
// lines; what holds for the whole series (the activation's entry and its
// running count, two locked updates a call) is done once, when the
// series opens and when it closes. Nothing else may run script code on
// the thread while a series is open. Functions whose calls take another
// path (built-ins, slim functions) run through intExecute itself.
#include "script/compiler/program.h"

class ScriptCallSeries {
 public:
  explicit ScriptCallSeries(Fonction* f);
  ~ScriptCallSeries();
  ScriptCallSeries(const ScriptCallSeries&) = delete;
  ScriptCallSeries& operator=(const ScriptCallSeries&) = delete;

  // One call of the function.
  void Run();

 private:
  Fonction* f_;
  Fonction* outer_ = nullptr;  // the executing function when the series opened
  bool held_ = false;          // the activation is held for the series
  bool counted_ = false;       // held_: its entry counted the function as running
  bool fresh_ = false;         // held_ from the engine's depth: each call a fresh budget
};
