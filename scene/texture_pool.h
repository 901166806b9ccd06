#pragma once
// Texture and bump-map slots prepared while a scene loads: each slot in use
// is a job of one group on the process's job pool, at most
// LoadTextureWorkers of them at once, and the run waits for its group.
#include <cstdint>

class QOR;

constexpr int LOADTEXTURE_MAX_THREADS = 32;

// What a run's jobs do per slot.
// LOAD_RAW_BUMPS takes only the slots that hold a JPEG 2000 copy;
// LOAD_ALL_RAW_BUMPS every used slot (height fields of raw-form packages).
enum LoadTextureWork { LOAD_TEXTURES = 0, LOAD_BUMPS = 1, LOAD_RAW_BUMPS = 2, LOAD_ALL_RAW_BUMPS = 3 };

// Jobs of a run at once on a machine of `cores` cores: half of them, at
// least 2, at most 32.
int LoadTextureWorkers(int cores);

// One run over the slots from firstSlot to 447 that are in use: status
// words copied from the scene's tables, each slot a job (on the calling
// thread when LoaderJobLimit is 0), then the run waits for them. Returns
// the number of slots whose copy did not decode; each is reported on
// stderr and holds a placeholder.
int LoadTextureRun(QOR* scene, LoadTextureWork work, uint32_t loadFlags, int firstSlot);
