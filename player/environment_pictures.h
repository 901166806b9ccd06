#pragma once
// The background picture and the environment pictures loaded by name or
// from memory, with the pixel-block copy and the texture-use test.
#include <cstdint>

constexpr int BACKGROUND_TEXTURE = 900;
constexpr int BACKGROUND_NAME_SIZE = 2048;

// The background picture's file name and the name last loaded.
extern char NameOfBackGroundImage[BACKGROUND_NAME_SIZE];
extern char NameOfBackGroundImagePrev[BACKGROUND_NAME_SIZE];
extern uint8_t init_back;      // 1 once a background picture was loaded
extern int32_t BACKsx, BACKsy;  // the surface's size when it was loaded

// At start: texture 900 from the named picture when the name changed (a
// name whose file does not open falls back to the last name), or when the
// surface's size changed and none was loaded yet. Textures made without
// mipmaps meanwhile.
void InitBack();
// Texture 900 made anew from the named picture when its file opens.
void LoadBack();
// Texture 900 freed while the background is on.
void FreeBack();

// The picture of that file (read by the image reader) into *picture and its
// glow copy into *glow (both malloc'ed, the caller frees them), `probe`
// describing it; both null and `probe` empty when it cannot be read.
void ENVLoadTexture(const char* name, unsigned char** picture, unsigned char** glow);
// The same from a file held in memory, read by the name's extension: JP2 or
// J2K as JPEG 2000, PNG as PNG (without regard to case); any other
// extension gives the empty picture.
void ENVLoadTextureMem(const char* name, const unsigned char* data, int size, unsigned char** picture,
                       unsigned char** glow);

// Copies the w x h block of 4-byte pixels at (sx, sy) of src (rows of
// srcStride pixels, srcRows rows) to (dx, dy) of dst (dstStride pixels,
// dstRows rows), mirrored left to right and flipped top to bottom on
// request; pixels that fall outside either picture are skipped.
void ENVPatch(unsigned char* dst, int dx, int dy, const unsigned char* src, int sx, int sy, int w, int h,
              int dstStride, int dstRows, int srcStride, int srcRows, int mirror, int flip);

// 1 when a face of a world or added object of the primary scene uses
// texture slot nt (an environment-mapped added object also by its second
// number), else 0.
int SceneTextureUsed(int nt);

// Binds loadEnvironment and restoreEnvironment.
void EnvironmentBuiltinsInstall();
