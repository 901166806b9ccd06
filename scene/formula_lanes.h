#pragma once
// A formula whose LOOP is one float assignment compiled to a block of
// plain float arithmetic (x, y, z, literals, constants read from memory,
// the four operators), run over many points at once: each instruction of
// the block over a row of lanes, the same float operations in the same
// order as the block runs them for one point, so every value has the same
// bits as the script call gives. A formula of any other form has no lanes
// and is called point by point.
#include <cstdint>
#include <vector>

struct Fonction;
struct Variable;

class FormulaLanes {
 public:
  // Most points one Row call takes.
  static constexpr int WIDTH = 128;

  // From loop's compiled statement; false, and no lanes, when the loop is
  // not of that form.
  bool Build(Fonction* loop, const Variable* x, const Variable* y, const Variable* z, const Variable* f);
  bool Ready() const { return !ops_.empty(); }
  // f at n (at most WIDTH) points (xs[i], y, z).
  void Row(const float* xs, float y, float z, int n, float* out) const;
  // f at one point.
  float At(float x, float y, float z) const;

 private:
  enum Code : uint8_t { MOV, LIT, LOAD, LOADI, ADD, SUB, MUL, DIV };
  struct Op {
    Code code;
    uint8_t dst, a, b;
    float literal;
    const float* read = nullptr;        // LOAD: the float read when a row starts
    const int32_t* read_int = nullptr;  // LOADI: the int read, as a float
  };
  // The value a LIT, LOAD or LOADI op puts in every lane.
  static float Constant(const Op& o);
  std::vector<Op> ops_;
  int slots_ = 0, result_ = 0;
};
