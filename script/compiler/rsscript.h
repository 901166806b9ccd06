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
#include <deque>
#include <string>
#include <vector>

struct Fonction;
struct Program;
struct VirtualTextFile;

// Buffers shared by an owner and the objects that borrow from it.
struct RSBuffers {
  std::string main;        // parenthesis, interval and quoted-string results
  std::string token;       // rs_str_parse_char, vector and pixel fields
  std::string bracket;     // rs_str_return_parentheses / guillemet / char / crochets
  std::string bracket2;    // rs_str_return_crochets_dim2
  std::string listing1;    // listing: first text of a line
  std::string listing2;    // listing: second text of a line
  std::string tabs;        // tabs()
  std::string format;      // actual() and binary()
  // item 0: OptimizeStruct; 1..: argument lists. A deque, so a list buffer
  // stays in place while deeper lists are added.
  std::deque<std::string> items;
};

class RSScript {
 public:
  static constexpr int ARG_LIST_MAX = 64;         // nested argument lists before refusal
  static constexpr size_t SCRATCH_BLOCK = 256;    // least size of a scratch string

  uint8_t initialised = 0;  // 1 after the full constructor
  int32_t sharing = -1;     // 0 owns, 1 borrows, -1 holds no buffers
  RSBuffers* buf = nullptr;
  std::vector<char*> scratch;  // scratch strings of this object (malloc'd)
  float vec[3] = {0, 0, 0};  // vector result x, y, z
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

  // Text primitives (rsprimitives.cpp). Positions are 0-based, -1 is not
  // found. A primitive called outside its precondition answers not found
  // and never reads past the terminator.
  // Cleaning, in place (the text never grows).
  static void rs_str_clean(char* text);
  static void rs_str_clean_gui(char* text);
  static void rs_str_clean2(char* text);
  static void rs_str_clean21(char* text);
  static void rs_str_clean00(char* text);
  static void rs_str_cleat_char10(char* text);
  static void rs_str_upcase(char* text);
  // "(%s)" as a scratch string of this object.
  char* rs_str_add_parentheses(const char* text);
  // dst holds at least strlen(text) + 1 bytes.
  static int rs_str_remove_apostrophs(const char* text, char* dst);
  // Character search.
  static int rs_str_char(const char* text, char ch);
  static int rs_str_char_from(const char* text, int from, char ch);
  static int rs_str_char_count(const char* text, char ch);
  static int rs_str_char_gui(const char* text, char ch);
  static int rs_str_char_gui2(const char* text, char ch);
  static int rs_str_char_prths(const char* text, char ch);
  static int rs_str_char_prths_guil(const char* text, char ch);
  static int rs_str_char_prths_from(char* text, int from, char ch);
  static int rs_str_charprthsgui(const char* text, char ch);
  static int rs_str_charprthsgui_e(const char* text, char ch);
  static int rs_str_char_fn_left(const char* text);
  static int rs_str_pos_after_char(const char* text, char ch);
  static bool rs_str_return_string_apostrophes(const char* text);
  static int rs_str_getpos_last_string(const char* text);
  static int rs_str_return_ptr_left_char(const char* text, char ch);
  static int rs_str_return_ptr_left_char2(const char* text, char ch);
  static int rs_str_return_ptr_left_char_nostar(const char* text, char ch);
  // Spans of encoded expression text: the byte after each 'T' is an operand.
  // (named TEST elsewhere; renamed so it cannot clash with test macros)
  static int TEST_TOKEN(char ch) { return ch == 'T' ? 1 : 0; }
  static int poslenrs_str_char(const char* text, int start, int len, char ch);
  static int poslenrs_str_charX(const char* text, int start, int len, char ch);
  static int poslenrs_str_char2(const char* text, int start, int len, char ch1, char ch2);
  static int poslenrs_str_char_prths(const char* text, int start, int len);
  static int poslenrs_str_chartutu(const char* text, int start, int len, char ch);
  // Extraction into this object's buffers; null when not found.
  char* rs_str_return_parentheses(const char* text);
  char* rs_str_return_guillemet(const char* text);
  char* rs_str_return_char(const char* text);
  char* rs_str_return_crochets(const char* text);
  char* rs_str_return_crochets_dim2(const char* text);
  char* rs_str_parentheses_return_str(const char* text);
  char* rs_str_parentheses_return_str2(const char* text);
  char* rs_str_parentheses_return_str3(const char* text);
  char* rs_str_apostrophes_return_string(const char* text);
  char* rs_str_apostrophes_return_str(const char* text);
  char* rs_str_intervals_return_str(const char* text);
  static int rs_str_parentheses_end_return_ptr(const char* text);
  static int rs_str_interval_get_end_ptr(const char* text, int open);
  static void rs_str_interval_get(const char* text, int* bracket, int* dot);
  char* rs_str_parse_char(const char* text, int* pos, char ch);
  // dst holds at least n + 1 bytes.
  static void rs_str_cut(const char* src, int start, int n, char* dst);
  // Operators. The _left/_right forms return malloc'd texts the caller frees.
  static int rs_str_return_operator(const char* text);
  static int rs_str_test_operateur(const char* text);
  static int rs_str_return_operator_if(const char* text);
  static char* rs_str_return_operator_left(const char* text);
  static char* rs_str_return_operator_right(const char* text);
  static char* rs_str_return_operator_left2(const char* text);
  static char* rs_str_return_operator_right2(const char* text);
  // Tests.
  static bool rs_str_valid(const char* text);
  static bool rs_str_test_if_valid(const char* text) { return rs_str_valid(text); }
  static bool rs_str_parentheses(const char* text);
  static bool rs_str_is_parentheses_englobant(const char* text);
  static bool isnumb(const char* text);
  static bool rs_str_is_begin(const char* text);
  static bool rs_str_is_end(const char* text);
  static bool rs_str_text_void(const char* text);
  static int BadUseFunction(const char* text);
  // Vectors and conversions.
  float* rs_str_get_vector(const char* text);
  float* rs_str_get_pixel(const char* text);
  char* rs_str_add(const char* a, const char* b);
  static int write_int(char* buffer, int position, int value);
  char* tabs(int n);
  // dst holds cap bytes; the output is cut to fit.
  static char* cnv(const char* encoded, char* dst, size_t cap);

  // Declarations, parameters and constant expressions (declarations.cpp,
  // params.cpp, consteval.cpp).
  static bool Definition(const char* text);
  static bool validdefarray(const char* text);
  void rs_function_get_def(VirtualTextFile* file, Fonction* f);
  void rs_program_get_def(VirtualTextFile* file, Program* p);
  char* regetaffectation(VirtualTextFile* file, bool array);
  bool TraitementDefinitionDeParametres(Fonction* f, const char* list);
  static int evalueexpressionsimple(const char* text, int pos, int len);
  float evalueexpressionsimplefloat(const char* text, int pos, int len);

  // Slices of source or encoded text (scanning.cpp). Parenth and EvictprthQ
  // step over the operand byte after a 'T'; ParenthQ does not.
  static bool Parenth(const char* text, int* start, int* len);
  static bool ParenthQ(const char* text, int* start, int* len);
  static bool EvictprthQ(const char* text, int* start, int* len);
  static bool Evictprth(const char* text, int* start, int* len) { return EvictprthQ(text, start, len); }
  static int TraitementParenthesesOperations2(const char* text, int* start, int* len);
  static int TraitementParenthesesOperations3(const char* text, int* start, int* len);
  static bool rs_str_test_if_validPosLen(const char* text, int start, int len);
  char* actual(const char* text, int start, int n);
  char* binary(int value);
  static bool str_is_value(const char* text);
  static void ConvertApostrophesToNumber(char* text);
  static int TraitementParenthesesOperations(const char* text, int* start, int* len);
  static bool simpleexpression(const char* text);
  static int evaluebooleanexpressionsimple(const char* text, int pos, int len);
  static int evaluebooleanexpressionsimplebasic(const char* text, int pos, int len);

  // Function body reading (fnreader.cpp).
  bool rs_next(VirtualTextFile* file, char terminator, char* buffer, int size);
  static bool rs_single_op_following(VirtualTextFile* file);
  static void rs_seek_end_condition(VirtualTextFile* file);
  static void rs_seek_end_else(VirtualTextFile* file);
  bool rs_scan_fornext(const char* head, char** var, char** init, char** cond, char** step);
  static void cnv_char_from_apostrophes(char* text);
  static bool IsAFonctionDefined(const char* text);

  // Matchers (rsmatch.cpp). a is searched, b looked for.
  static bool rs_str_matchbasic(const char* a, const char* b, int n);
  static bool rs_str_match(const char* a, const char* b);
  static int rs_i_str_match(const char* a, const char* b);
  static bool rs_str_match_gui(const char* a, const char* b);
  static bool rs_str_matchg(const char* a, const char* b);
  static int rs_i_str_matchg(const char* a, const char* b);  // offset of the match, -1
  static bool rs_str_matching(const char* a, const char* b);
  static bool rs_str_matchbasictab(const char* a, const char* b, int n);
  static bool rs_str_matchtab(const char* a, const char* b);
  static bool rs_str_matchtab_gui(const char* a, const char* b);
  static int rs_str_matchbasic_approx_err(const char* a, const char* b, int n);
  static bool rs_str_matchbasic_approx(const char* a, const char* b, int n);
  static bool rs_str_match_approx(const char* a, const char* b);
  static int rs_str_match_approx_err(const char* a, const char* b);

 protected:
  // The RSScript part of a Program or Fonction: holds nothing yet.
  RSScript() = default;
  void AllocateBuffers();
  void ReleaseBuffers();
};

// The process-wide work space.
extern RSScript RSS;

// Operator texts by operator code: 0-5 comparisons, 6-13 statement operators.
extern const char* const sOP[14];
enum { SOP_FIRST_STATEMENT = 6, SOP_COUNT = 14 };

// Number scanning and probes over slices (scanning.cpp).
int scanint(const char* text, int start, int len);
float scanfloat(const char* text, int start, int len);
bool isfloat(const char* text, int start, int len);
bool Match2(const char* text, int start, int len, const char* word);
bool isCos(const char* text);
bool isSin(const char* text);
bool isTan(const char* text);
bool isAbs(const char* text);
bool isAtan(const char* text);

// The script's approximate trigonometry (fasttrig.cpp).
float sinfast(float x);
float cosfast(float x);
float sinquick(float x);
float cosquick(float x);
float __absf(float x);
