#pragma once
// Temporary-files protocol of sleeping meshes.
//
// While the protocol is on, sleeping meshes go to swap files
// "<folder>file_<n>.temp" in TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK (a path
// ending in '/'); otherwise they sleep as blocks in memory. The platform
// layer sets the folder at start; while it is empty the protocol stays off
// (no folder of our own is made, so none is left behind at exit).
#include <atomic>

#include "foundation/paths.h"
// The next swap-file number, -1 while the protocol is off. Numbers keep
// growing across script runs, so a number is never given twice.
extern std::atomic<int> ID_TEMPORARY_FILES;

void InitTemporaryFilesProtocol();
void FreeTemporaryFilesProtocol();
bool TemporaryFilesProtocol();

// Limits on what a mesh stream may announce.
constexpr int MESH_STREAM_TAG = 1001;
