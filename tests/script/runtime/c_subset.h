#pragma once
// Random programs in the common subset of C and the script language, each
// written twice from one tree: as a script and as C. The C text names the
// program's globals and functions with a prefix of the caller's, so many
// programs share one C file. Where the language keeps a rule of its own
// (an int expression computed in floats and cut at the end, an int loop
// tested with `<` leaving its variable at its last in-loop value, both
// sides of `&&` evaluated) the generator either avoids the form or writes
// the C side so that it computes what the rule says.
//
// Each class of forms is a row of FORM_CLASSES: "common" is the subset
// alone, every other row adds a few instances of one form to it.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace cc_diff {

// One piece of text in both languages. In `c`, '@' stands where the
// program's prefix goes (its globals and functions).
struct Code {
  std::string s, c;
};

// A declaration line and the names it declares.
struct Decl {
  Code text;
  std::vector<std::string> names;
};

struct Stmt {
  // A block: its head opens it ("if (a) {", "} else {"), the next part's
  // head or the final "}" closes it.
  struct Part {
    Code head;
    std::vector<Stmt> body;
  };
  Code pre;                 // lines before: the loop's limit and start
  Code text;                // a simple statement's lines
  std::vector<Part> parts;  // a compound statement's blocks
  Code tail;                // lines after: resets a loop variable
  bool required = false;    // never removed on its own (initialisations, a loop's own step)
  std::string sets;         // the local an initialisation sets
  std::vector<std::string> calls;  // the program functions it calls
};

struct Function {
  std::string name;
  Code header;              // "int fn0(int a, float b)"; the C one without its prefix mark
  std::vector<Decl> decls;  // its locals
  std::vector<Stmt> body;
};

// A global printed after OPEN: "name int 3", "name float 2.5",
// "name int[4] 1 2 3 4", "name text abc", as the script host prints it.
struct Global {
  std::string name;
  bool is_float = false;
  int elements = 0;  // 0 for a scalar
  int text = 0;      // a text's bytes ("name text abc"); 0 for a number
};

struct Program {
  std::vector<Decl> decls;       // the globals
  std::vector<Global> printed;
  std::vector<Function> functions;  // callees first, OPEN last
};

std::string ScriptText(const Program& p);
// The program's globals and functions, its OPEN as `static void <prefix>OPEN(void)`
// and `static void <prefix>print(void)` printing the globals.
std::string CText(const Program& p, const std::string& prefix);
// The reducer's candidates: the program with one statement that is not
// required removed, one else branch removed, or one block's statements in
// place of their compound statement.
std::vector<Program> Removals(const Program& p);
// The program without the locals and globals no statement names (their
// declarations, initialisations and printed values): a reduced program's
// text for reading.
Program Trimmed(const Program& p);

class Generator;
// One instance of a class's form: its statements, each removable alone.
using FormMaker = std::vector<Stmt> (*)(Generator&);

// What a class's script is expected to do: compute what C computes, or
// not compile (a form the language refuses with a diagnostic).
enum class Expect { SAME_AS_C, REFUSED };

struct FormClass {
  const char* name;
  FormMaker make;  // null for the subset alone
  Expect expect;
};

extern const std::vector<FormClass> FORM_CLASSES;
// The classes whose scripts compute other values than C today: run and
// reported, not failed.
extern const std::vector<std::string> KNOWN_DIFFERENT;
bool KnownDifferent(const std::string& name);

// A program of one class from a seed.
Program Generate(const FormClass& form, uint32_t seed);

}  // namespace cc_diff
