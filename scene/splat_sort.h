#pragma once
// Back-to-front order of Gaussian splat clouds (added objects of kind 88,
// one triangle of three own vertices per splat). A sort runs as a job on
// the process pool from a copy of the splat centres taken on the main
// thread, so it never reads or writes the cloud's buffer; the main thread
// installs the finished order into the buffer's indices. The buffer's
// SortState says where a cloud stands: 0 idle, -1 a sort runs, 1 an order
// waits to be installed.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"
#include "foundation/matrix.h"

class CObject3D;
class CVertexBuffer;

// The splats of a buffer of `count` triangles (vertices 3k..3k+2) by their
// centre's distance along `dir` from `eye`, placed by `world`: farthest
// first, equal distances in splat order, a distance that is not a number
// counting as the farthest.
std::vector<uint32_t> GaussianSplatOrder(const float* positions, int count, const CVector& eye, const CVector& dir,
                                         const CMatrix& world);

// Starts the sort of cloud n's buffer (SortState -1); false when one runs
// or waits already, or the buffer holds no whole splat.
bool SortingGaussianSplats(CVertexBuffer* vb, int n, const CVector& eye, const CVector& dir, const CMatrix& world);
// Sorts and installs at once, on the calling thread (a rebuilt cloud).
void SortGaussianSplatsNow(CVertexBuffer* vb, const CVector& eye, const CVector& dir, const CMatrix& world);
// When cloud n's sort has finished (SortState 1): its order becomes the
// buffer's indices and SortState 0.
void UpdateGaussianIndicesAfterSort(CVertexBuffer* vb, CObject3D* o);
// Forgets the sort of this buffer before the buffer is released: a sort
// still running is left to end on its own and its order is dropped.
void ForgetGaussianSort(CVertexBuffer* vb);
// Waits for every sort still running (a scene change, a stop, the end of
// the player) and drops the orders not installed; the clouds' buffers must
// still exist (their SortState goes back to 0).
void WaitGaussianSorts();
// Waits for the sorts running, leaving their orders to be installed.
void WaitGaussianSortJobs();
// Sorts queued or running.
int GaussianSortsPending();
