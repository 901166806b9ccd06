#pragma once
// Decompression jobs of the scene loader: each compressed added object, and
// each record stored in a block of its own (world objects, lit copies, added
// objects in uncompressed blocks, morph keys, skinning weights,
// level-of-detail meshes), is inflated and parsed on a worker while the
// loader goes on reading the file. Jobs run on one bounded pool of all
// cores that the scene owns from the first launch until QOR::WaitLZ joins
// it; a job whose worker cannot start runs on the launching thread. The busy
// table entry of a job is 1 from its launch until its last write to the
// scene, cleared with release and read with acquire.
#include <cstddef>
#include <cstdint>

#include "scene/load_flags.h"

class CObject3D;
class QOR;
struct Inflate;

// What a job's record is. LZ_RAW, the added-object record stored field by
// field, is read on the loading thread only.
enum LZMode { LZ_FULL = 0, LZ_QUANTISED = 1, LZ_RAW = 2, LZ_SECOND_MESH = 22 };

// Largest raw record a job inflates, and the caps on its counts.
constexpr uint32_t LZ_MAX_RAW = 1u << 30;
constexpr uint32_t LZ_MAX_VERTICES = 1u << 24;
constexpr uint32_t LZ_MAX_FACES = 1u << 24;

struct LZJob {
  CObject3D* object;
  Inflate* packed;  // freed by the job
  int32_t objectNumber;
  int32_t mode;
  uint32_t loadFlags;
  int32_t textureBase;
  QOR* scene;
  int32_t busyIndex;
  int32_t sceneNumber;  // the object's slot in the scene's table, -1 none
  bool vertexExtras = true;  // records of one shared block carry no normals or colours
  // A record job of another section: runs in place of the added-object
  // steps, owns `context` and reports its own refusal with LZReportAt.
  void (*run)(LZJob* job) = nullptr;
  void* context = nullptr;
  // The scene that launched the job: its busy table and fault record are the
  // ones its waits read, whatever scene the record goes to.
  QOR* launcher = nullptr;
  // Where the record starts in the package and the section it belongs to,
  // named by its refusal; UINT64_MAX when the job has no package behind it.
  uint64_t recordAt = UINT64_MAX;
  const char* section = nullptr;
};

// Takes a busy-table entry for the job and queues it on the scene's pool;
// the job runs on the launching thread when no worker starts (11, else 0).
int LZLaunch(QOR* scene, LZJob* job);

// Records a refusal whose text is complete, found at offset `at` of the
// package: of several, the one earliest in the package is kept, as a load
// on one thread would have stopped there.
void LZReportAt(QOR* scene, const char* text, uint64_t at);

// Thread procedure of one job (an LZJob*, freed at its end).
void* lz_thread(void* job);

// Parses the inflated record of a job into job->object with the steps a
// parsed mesh gets (the tag scan, face links, normals): false, with the
// reason in error and an empty object, when the record is refused (counts
// beyond the bytes left or the caps, a face index outside the vertices, a
// point-light slot other than 0 to 3, a short record). Reads job->scene's
// header and tables; writes only the object and the entries of
// job->sceneNumber.
bool LZFinishRecord(LZJob* job, const uint8_t* raw, uint32_t size, char* error, size_t cap);
