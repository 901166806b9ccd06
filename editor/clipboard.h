#pragma once
// The object clipboard: one world or added object of the scene,
// with its bone tree and the pixels of every texture and bump map its faces
// use (renumbered from 0), as one line of text on the system pasteboard:
// "TARNWICKCOPY", a packed block in upper-case hexadecimal (u32 P, u32 R,
// then P bytes of a zlib stream of the R-byte payload), "END".
//
// The reading side checks everything: the text may come from any program.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CDataContainer;
class CDataReader;
class CObject3D;
class QOR;
struct Inflate;

extern const char* signCP;     // "TARNWICKCOPY"
extern const char* COPYPASTE;  // "0123456789ABCDEF"

constexpr int CLIPBOARD_TEXTURE_SLOTS = 448;
constexpr int CLIPBOARD_TEXT_MAX = 2047;             // characters of the attribute text
constexpr uint32_t CLIPBOARD_RAW_MAX = 256u << 20;   // payload bytes a reader accepts

// Copies world object `index` (kind 0) or added object `index` (kind 1) of
// `scene` to the pasteboard: 0 when the pasteboard got the text, -1 when
// the copy stopped (a face names an empty texture slot, the bone tree
// cannot be stored, no pasteboard) and the pasteboard was left alone. An
// index naming no object copies a payload with no object.
int CopySelected(QOR& scene, int kind, int index);
// The text CopySelected hands on, built from `scene`: 0, or -1 as above.
int CopySelectedText(QOR& scene, int kind, int index, std::string& text);

// Appends the object record; map is the 448-entry renumbering table; full
// writes the skinning data and the second texture numbers. The attribute
// text is cut at CLIPBOARD_TEXT_MAX characters.
void PutObject(CObject3D* object, CDataContainer* out, const int* map, int full);
// The container's content packed by zlib (default level): a malloc'd record
// (kind 0, packed size, raw size) with malloc'd bytes; null on failure.
Inflate* compressZLIB(CDataContainer* c);

// Value of one upper-case hexadecimal digit; -1 for any other character.
int getCOPYPASTE(char digit);
// Unpacks a packed block of `size` bytes into the reader (its old data is
// freed): 0, or -1 (reader emptied) when the block is not 8 + P bytes, R is
// 0 or above CLIPBOARD_RAW_MAX, or zlib fails or gives other than R bytes.
int uncompressZLIB(CDataReader* in, const uint8_t* block, size_t size);
// One object record from the reader into the object (sized with Init);
// texture numbers are offset by textureBase. False, the object left empty,
// when the reader runs short, a count does not fit the bytes left, a face
// names a vertex past the count or the text does not end in time.
bool SetObject(CObject3D* object, CDataReader* in, int textureBase);

// One texture record of a payload.
struct ClipboardTexture {
  int width = 0, height = 0;
  uint8_t alpha = 0, opacity = 100;
  std::vector<uint8_t> pixels;  // RGBA
  bool hasBump = false;
  int bumpWidth = 0, bumpHeight = 0;
  std::vector<uint8_t> bump;  // one height per texel
};
// A whole clipboard text read back.
struct ClipboardContent {
  int kind = -1;          // 0 world, 1 added
  bool hasObject = false;
  std::vector<uint8_t> tree;  // the stored bone tree, when there is one
  std::vector<ClipboardTexture> textures;
};
// Reads a clipboard text: keyword, an even number of hexadecimal digits,
// "END", the packed block, the payload and its object (into `object`).
// False when anything is refused.
bool ReadClipboardText(const char* text, CObject3D* object, ClipboardContent* content);
