#pragma once
// Threads of the scene loader: how they are created (replaceable, so tests
// can make creation fail) and how many cores the loader may use.
#include <pthread.h>

#include <atomic>

// Creates a thread as pthread_create does with default attributes; 0 on
// success. Tests point it at a function that fails on purpose.
extern int (*LoaderThreadCreate)(pthread_t* thread, void* (*run)(void*), void* arg);

// How many jobs of one loader group (a scene's record jobs, its deferred
// decodes) run at once on the process's job pool: below 0 as many as the
// pool has workers; 0 every job on the thread that launches it, as a load
// on one thread does. Tests set it to compare the two.
extern std::atomic<int> LoaderJobLimit;

// Processor cores the loader divides among its workers (getNumCores).
int LoaderCores();

// Raises a thread to the maximum priority of its scheduling policy.
void LoaderRaisePriority(pthread_t thread);
