#pragma once
// The generator behind Generate: the scope of the function being written
// and the pieces (leaves, expressions, conditions, statements) the common
// subset is made of, shared with the forms of the other classes.
#include <random>
#include <string>
#include <vector>

#include "tests/script/runtime/c_subset.h"

namespace cc_diff {

// The same text in both languages: '@' marks the program's globals and
// functions (dropped in the script, the prefix in C) and a float literal
// gets C's 'f' so that C computes in floats as the script does.
Code Both(const std::string& text);

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  int Pick(int n) { return n <= 1 ? 0 : static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  template <class T>
  const T& OneOf(const std::vector<T>& v) { return v[static_cast<size_t>(Pick(static_cast<int>(v.size())))]; }

  Program Make(const FormClass& form);

  // A function of the form's own, placed before the others; its name. The
  // '#' of the header (and of the body, for a recursive one) is its name.
  std::string AddFunction(const std::string& header, const std::vector<std::string>& decls,
                          const std::vector<std::string>& lines);
  // A global declaration line of the form's own, its globals printed.
  void AddGlobals(const std::string& decl, const std::vector<Global>& globals);
  bool once = false;  // a form's mark for what a program holds once
  // A switch of the subset's statements in the layouts C is written in.
  Stmt Switch(int depth);

 private:
  struct Var {
    std::string name;
    bool is_float = false;
    int elements = 0;
    bool global = false;
    bool assignable = false;
    std::string ref() const { return global ? "@" + name : name; }
  };
  struct Callee {
    std::string name;
    bool is_float = false;
    std::vector<bool> params;  // true: a float parameter
  };

  Code IntLiteral(int lo, int hi);
  Code FloatLiteral();
  static Code Negative(const Code& literal);
  Code Index(int elements);
  Code IntLeaf(bool scalar_vars_only = false, bool negatives = true);
  Code FloatLeaf();
  Code FloatExpr(int depth, bool floats_only = false);
  // A float expression with what the script computes of it in ints.
  struct Term {
    Code code;
    std::string int_c;  // its C text in ints when the script types it int, else empty
    bool constant = false;  // literals only: folded by the compiler
  };
  Term FloatTerm(int depth, bool floats_only);
  Code IntExpr(int depth);
  Code Comparison();
  Code Condition(int depth);
  Code HeadCondition();  // a condition short enough for any statement head
  Code Labels(int& value, bool with_default);
  Code Args(const Callee& f, std::vector<std::string>& calls);
  const Var* Target(bool is_float);

  std::vector<Stmt> Block(int depth, int count);
  Stmt Statement(int depth);
  Stmt Assignment();
  Stmt CallStatement();
  Stmt If(int depth);
  Stmt ForInt(int depth);
  Stmt ForFloat(int depth);
  Stmt While(int depth);
  std::vector<Stmt> Form();
  Function MakeFunction(const std::string& name, bool is_float, const std::vector<bool>& params, bool open);
  std::string FreeLoopVar(std::vector<std::string>& pool);
  std::vector<Stmt> LoopBody(char kind, int depth);

  std::mt19937 rng_;
  Program program_;
  std::vector<Function> form_functions_;
  std::vector<Callee> callees_;
  std::vector<Var> vars_;
  std::vector<std::pair<std::string, int>> safe_;  // index variables and their largest value
  std::vector<char> loops_;                        // 'f' for, 'w' while: innermost last
  std::vector<std::string> free_k_, free_kf_, free_n_, free_w_;
  std::string result_;  // the function's result variable; empty in OPEN
  FormMaker form_ = nullptr;
  int forms_left_ = 0;
  int statements_left_ = 0;
};

}  // namespace cc_diff
