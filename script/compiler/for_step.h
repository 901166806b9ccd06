#pragma once
// How a for loop steps, read from its step clause as written (blanks
// removed). A loop steps by what its clause says or not at all: a clause
// that changes something other than the loop variable, or that is no
// assignment of it, is refused.
#include <cstdint>
#include <string>

struct ForStep {
  enum Form {
    CONSTANT,  // the loop variable grows by `step` each round (++, --, += 12, = i - 3, none: 0)
    ASSIGN,    // each round runs the assignment `variable op value`
    REFUSED,   // no step the loop can run; `reason` says why
  };
  Form form = CONSTANT;
  int32_t step = 0;
  // ASSIGN: '+' adds the value, '-' subtracts it, '=' stores it.
  char op = '=';
  std::string value;
  const char* reason = nullptr;
};

// The step of `for (variable = ...; ...; clause)`; both texts without blanks.
ForStep ScriptForStep(const std::string& variable, const std::string& clause);
