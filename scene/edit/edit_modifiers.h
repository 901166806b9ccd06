// The keys held down that steer the editor's transform tools, read once per
// command from the player's key table (engine_hooks.key_table) and passed
// to the tools as an argument: no tool reads the key table itself, so a
// test or a script-driven edit can hand any combination in.
#pragma once

struct EditModifiers {
  bool halfStep = false;   // left Shift (key 329): half moves, node tools, skeletons left alone
  bool bake = false;       // Return (key 13): group rotation baked into the vertices, placement-only scaling
  bool worldAxis = false;  // key 18: an added object's rotation axis stays in world space
  bool rightShift = false; // right Shift (key 330): the vertex cards' enlarging and jitter
  bool control = false;    // left Control (key 332): the star cards' widening
};

// Key codes of the modifier keys in the key table.
constexpr int EDIT_KEY_SHIFT = 329;
constexpr int EDIT_KEY_RETURN = 13;
constexpr int EDIT_KEY_WORLD_AXIS = 18;
constexpr int EDIT_KEY_RIGHT_SHIFT = 330;
constexpr int EDIT_KEY_CONTROL = 332;

// The modifiers as the key table holds them now: a key counts as held when
// its entry is exactly 1. With no table installed (no player) none is held.
EditModifiers ReadEditModifiers();

// Whether Shift is held, for the scene scaling and the generator words:
// the editing modifiers' half step (left Shift) by default; null reads as
// not held.
extern bool (*GeneratorShiftHeld)();
