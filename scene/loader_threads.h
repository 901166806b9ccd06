#pragma once
// Threads of the scene loader: how they are created (replaceable, so tests
// can make creation fail) and how many cores the loader may use.
#include <pthread.h>

// Creates a thread as pthread_create does with default attributes; 0 on
// success. Tests point it at a function that fails on purpose.
extern int (*LoaderThreadCreate)(pthread_t* thread, void* (*run)(void*), void* arg);

// Processor cores the loader divides among its workers (getNumCores).
int LoaderCores();

// Raises a thread to the maximum priority of its scheduling policy.
void LoaderRaisePriority(pthread_t thread);
