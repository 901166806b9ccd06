#pragma once
// The text work space of the script readers and compilers. The primitives
// (rs_str_*, poslenrs_*) write their results into buffers of this object;
// a result stays valid until the next call that writes the same buffer
// through this object or any object sharing its buffers. Callers copy what
// they keep.
//
// Three kinds of holder: the global RSS (owns its buffers), every Program
// (owns them from Program::InitRSS to Program::FreeRSS) and every Fonction
// (uses its program's buffers after Fonction::CloneRSS). The buffers grow
// with what is written into them, so script text of any length fits.
//
// Scratch strings (memstring, rs_str_add) are kept in a table of each
// object's own: a function and its program never share the table storage,
// so no entry is overwritten or freed twice.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Buffers shared by an owner and the objects that borrow from it.
struct RSBuffers {
  std::string main;        // parenthesis, interval and quoted-string results
  std::string token;       // rs_str_parse_char, vector and pixel fields
  std::string bracket;     // rs_str_return_parentheses / guillemet / char / crochets
  std::string bracket2;    // rs_str_return_crochets_dim2
  std::string listing1;    // listing: first text of a line
  std::string listing2;    // listing: second text of a line
  std::string tabs;        // tabs()
  std::string op;          // getopfor()
  std::string format;      // actual() and binary()
  std::vector<std::string> items;  // item 0: OptimizeStruct; 1..: argument lists
};

class RSScript {
 public:
  static constexpr int ARG_LIST_MAX = 64;         // nested argument lists before refusal
  static constexpr size_t SCRATCH_BLOCK = 256;    // least size of a scratch string

  uint8_t initialised = 0;  // 1 after the full constructor
  int32_t sharing = -1;     // 0 owns, 1 borrows, -1 holds no buffers
  RSBuffers* buf = nullptr;
  std::vector<char*> scratch;  // scratch strings of this object (malloc'd)
  float vx = 0, vy = 0, vz = 0;  // vector result
  int32_t arg_depth = 0;
  float angle_factor = 1.0f;

  // The full constructor: owns its buffers.
  explicit RSScript(bool);
  ~RSScript();
  RSScript(const RSScript&) = delete;
  RSScript& operator=(const RSScript&) = delete;

  // Empties the scratch-string table of this object.
  void InitTabStrings();
  int ScratchCount() const { return static_cast<int>(scratch.size()); }
  // A new scratch string of at least n + 1 bytes (SCRATCH_BLOCK at least),
  // zero-filled, freed by the next InitTabStrings.
  char* memstring(size_t n = 0);

  // Argument-list stack: the buffer at depth + 1, or nullptr past
  // ARG_LIST_MAX (the caller refuses the statement). Pop after use.
  std::string* PushArgList();
  void PopArgList();

  // Helpers the primitives use to return a text through a shared buffer.
  char* Put(std::string& b, const char* s, size_t n);
  char* Put(std::string& b, const std::string& s) { return Put(b, s.data(), s.size()); }

  // Text primitives (rsprimitives.cpp, rsmatch.cpp).
  // PRIMITIVES

 protected:
  // The RSScript part of a Program or Fonction: holds nothing yet.
  RSScript() = default;
  void AllocateBuffers();
  void ReleaseBuffers();
};

// The process-wide work space.
extern RSScript RSS;
