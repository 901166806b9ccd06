#pragma once
// Clone banks: 64 process-wide stores in which a script saves the clone
// table of whichever scene is current and restores it later. A bank holds
// its own copies of the records (their pivot blocks included) and never a
// physics body: a restore keeps each scene record's own body, so a bank
// outlives resets of the records it was taken from. The script's stop and
// every scene load empty all banks.
#include <cstdint>

class QOR;

constexpr int CLONE_BANKS = 64;

// Saves records 0 .. nbClones - 1 of the scene into bank b (its previous
// contents freed first). False, with nothing changed, for a bank number
// outside 0..63 or when the copies cannot be allocated.
bool CloneBankSet(QOR& scene, int b);
// Copies bank b over records 0 .. count - 1 and sets nbClones to its count;
// records past it keep their contents. False for a bank number outside the
// table.
bool CloneBankGet(QOR& scene, int b);
// Frees bank b; false for a bank number outside the table.
bool CloneBankFree(int b);
// Records held by bank b, or -1 outside the table.
int32_t CloneBankCount(int b);
// Frees every bank.
void CleanBanksClones();
