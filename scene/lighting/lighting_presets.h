#pragma once
// Lighting presets of the primary scene and a few small text utilities of
// the same unit.
//
// A lighting set is the scene's AmbientColor, InteriorColor, DaylightColor
// and SunDirection, copied whole. Four presets live in memory and in
// "color_vector_presets.cfg" of the data folder; two more sets (the default
// and the loaded one) live in memory only.
#include "foundation/maths.h"

struct LightingSet {
  CVector4 ambient;
  CVector4 interior;
  CVector4 daylight;
  CVector sun;
};

constexpr int LIGHTING_PRESETS = 4;
// The preset numbers of the two sets kept in memory only.
constexpr int PRESET_DEFAULT = -1;
constexpr int PRESET_LOADED = -666;

extern LightingSet PRESET[LIGHTING_PRESETS];
extern LightingSet DEFAULTCOLOR;
extern LightingSet LOADCOLOR;

// Whether the sun direction is applied with a preset: the player points it
// at its keyboard state (key 329 held); without it the sun stays.
extern bool (*PresetSunKeyDown)();

void InitPresets();
// Reads the file into PRESET; false, the presets unchanged, when the file
// does not open or is short or malformed.
bool LoadPresets();
// Writes PRESET; false when the file cannot be written.
bool SavePresets();
// Applies a set to Scene: -666 the loaded set, -1 the default, 0..3 a preset
// after reading the file (rewritten from memory when it cannot be read).
// 0 done; -1 for any other number.
int LoadPreset(int n);
// Stores Scene's current set: -666 and -1 into the memory sets, 0..3 into a
// preset and the file. 0 done; -1 for any other number.
int SavePreset(int n);

// Every backslash of s turned into a slash, in place; 0.
int cnvslashies(char* s);
// Whether str is a prefix of text (an empty str is).
bool matching(const char* text, const char* str);
// "0%d" below 10, else "%d", into a buffer of the unit.
const char* zero(int v);
// The month number "01".."12" of a month abbreviation, "00" for any other.
const char* month_number(const char* s);

// The start date "DD_Mon_HH_MM_SS" (local time) the player names its files by.
constexpr int STRING_DATE_SIZE = 1024;
extern char stringDate[STRING_DATE_SIZE];
void convertStringDate();
