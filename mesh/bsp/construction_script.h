#pragma once
// The mesh construction script: a small text language that builds a mesh
// from primitives with object registers OBJ1-OBJ4 (copies of the meshes
// given) and an unnamed one, number registers A0-A3 and colour registers
// RGB0-RGB3, combines them by merging and solid booleans, transforms,
// tessellates and colours them, and appends the unnamed register's mesh to
// an accumulator at the end. (Apart from the script compiler's own
// ReadScript, which reads declaration files.)
//
// Tokens end at one space or one newline; a token is read into a bounded
// buffer of the run (longer tokens are cut at 1,023 bytes), so runs may
// overlap. Nothing is reported: unknown words are skipped, statements on
// empty registers and statements whose operands name no usable register do
// nothing.
class CGenerator;
class CObject3D;

constexpr int SCRIPT_TOKEN_SIZE = 1024;

// Work limits of a run: a statement that would pass one does nothing. By
// default only the tessellation's growth is bounded (each split makes four
// faces of one); the fuzz harness lowers them to keep its runs short.
struct ScriptLimits {
  long long tessellatedFaces = 1 << 21;  // faces a tessellation may make
  long long booleanFaces = -1;           // faces of each boolean operand (-1: any)
  int segments = -1;                     // segments of a sphere or cylinder (-1: any)
  int booleans = -1;                     // booleans one script may run; later ones are skipped (-1: any)
};
extern ScriptLimits SCRIPT_LIMITS;

// Register and operation codes of a word (exact, case-sensitive).
int WitchRes(const char* word);
int WitchOp(const char* word);

// Copies the token at text[*pos] (up to the next space, newline or the end)
// into out (cut to size - 1 bytes, terminated), moves *pos past its
// separator and returns out. At the end of the text the token is empty.
char* ParseScript(const char* text, int* pos, char* out, int size);

// Runs the script over copies of the meshes (missing ones null) and appends
// the result to g.
void ReadScript(CGenerator* g, const char* text, CObject3D* o1 = nullptr, CObject3D* o2 = nullptr,
                CObject3D* o3 = nullptr, CObject3D* o4 = nullptr);
