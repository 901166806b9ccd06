#pragma once
// The scene loader's work on the process's job pool: how many jobs of one
// group run at once and how many cores the loader may use.
#include <atomic>

// How many jobs of one loader group (a scene's record jobs, its deferred
// decodes, a texture run) run at once on the process's job pool: below 0 as many as the
// pool has workers; 0 every job on the thread that launches it, as a load
// on one thread does. Tests set it to compare the two.
extern std::atomic<int> LoaderJobLimit;

// Processor cores the loader divides among its workers (getNumCores).
int LoaderCores();
