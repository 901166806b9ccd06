#pragma once
// Thunderbolts: 16 banks of up to 512 lightning strokes between two world
// points. Every frame each live bolt of the current bank is shaped anew (a
// midpoint-displaced path whose offsets come from a fixed table of random
// values, each bolt reading its own stretch of it) and drawn as a
// camera-facing textured ribbon through one shared mesh and one shared
// vertex buffer. Main thread only. The two wide sections of each drawn
// strip are drawn from the bolt's own generator, seeded from the bolt seed
// (ThunderBoltsSeed), its bank and its entry when it is made, so a run
// repeats whatever else draws random numbers.
#include <cstdint>

#include "foundation/maths.h"

class C3DAPI;
class CObject3D;
class CTextureAPIContainer;
class CVertexBuffer;

constexpr int THUNDER_BANKS = 16;
constexpr int THUNDER_BOLTS = 512;
constexpr int THUNDER_RANDOM_VALUES = 1024;
constexpr int THUNDER_PATH_POINTS = 14;
constexpr int THUNDER_SECTIONS = 12;
constexpr int THUNDER_VERTICES = 2 * THUNDER_SECTIONS;
constexpr int THUNDER_FACES = 4 * (THUNDER_SECTIONS - 1);

struct ThunderBoltEntry {
  CVector a, b;
  float alpha;
  int32_t randomPosition;
  uint32_t sectionRandom;  // the state of the bolt's own generator
  int32_t texture;
  CTextureAPIContainer* container;
};

struct ThunderBoltBank {
  ThunderBoltEntry entries[THUNDER_BOLTS];
  int32_t count;

  // The index of a new bolt, -1 when the bank is full.
  int AddThunder(const CVector& a, const CVector& b, int nt);
  // Entry n (0..511) filled as a new bolt; 0, or -1 outside the table.
  int SetThunder(int n, const CVector& a, const CVector& b, int nt);
  // A live bolt's ends and alpha; null for n outside the table.
  const ThunderBoltEntry* Entry(int n) const;
  int AlphaThunder(int n, float alpha);
  int GetNBThunder() const { return count; }
  // Moves the last live bolt over live bolt n; -1 (nothing moves) for an
  // empty bank or n outside the live ones.
  int DelThunder(int n);
  void ResetThunder();
  // Draws the live bolts: each is shaped and drawn with viewer `camera`
  // looking at `target`.
  void AffThunderBolts(C3DAPI& api, const CVector& camera, const CVector& target);
};

extern ThunderBoltBank BanksOfThunderBolts[THUNDER_BANKS];
extern int32_t ThunderBoltsBank;
extern int32_t Random_values[THUNDER_RANDOM_VALUES];
extern int32_t Position_random;
extern CVector TB[THUNDER_PATH_POINTS];
extern CObject3D* ThunderBolt;
extern CVertexBuffer* vbThunderBolt;
// The seed of every new bolt's generator (the player's seed).
extern uint32_t ThunderBoltsSeed;

// The current bank.
ThunderBoltBank& CurrentThunderBank();
// Makes bank `bank` current; false (nothing changes) outside 0..15.
bool SwitchThunderBank(int bank);
// Empties every bank and makes bank 0 current.
void ResetAllThunderBanks();

// Builds the shared mesh, vertex buffer and random table (once, at start).
void GenereThunderBolt();
// Releases the shared mesh and buffer.
void FreeThunderBolt();
// The path points i..j between p and q (midpoint displacement).
void RecursTB(int i, int j, const CVector& p, const CVector& q);
// Shapes the shared mesh for one bolt; false, the mesh left as it was,
// when the bolt or the view gives no direction (coincident ends, a camera
// standing on its target). The wide sections are drawn from *sections, a
// generator state that advances (the bolt's own when drawn from a bank).
bool ThunderBoltAnim(const CVector& a, const CVector& b, float alpha, const CVector& camera,
                     const CVector& target, uint32_t* sections);
// The next value (0..32767) of a bolt's generator state.
int ThunderSectionRandom(uint32_t* state);
// The table value at Position_random, the position then advancing by one.
int rand2();
