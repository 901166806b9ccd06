#pragma once
// The files that the image, video and GIF built-ins read and write. A name
// is looked up among the embedded files of the running scene (by base
// name) and otherwise taken below the scene folder. Absolute names and
// names with a ".." component are refused; writes go only below the scene
// or the data folder, to a temporary name that is renamed over the target
// once written whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Files above this size are not read.
constexpr size_t MEDIA_FILE_MAX = size_t(1) << 30;

// True for a name the media files never take: none, empty, absolute, or
// with a ".." component.
bool MediaNameRefused(const char* name);

// The whole file the name gives: an embedded file of ActualScene first,
// else the file below the scene folder. False, out empty, when refused,
// missing or unreadable.
bool ReadMediaFile(const char* name, std::vector<uint8_t>& out);

// The path a name gives for reading from disk (no embedded lookup); false
// when refused.
bool MediaReadPath(const char* name, char* out, size_t cap);

// Writes through write(path) to a temporary file beside the target, then
// renames it over the target. False, the target untouched, when the name is
// refused, lies outside the scene and data folders, or write answers false.
bool WriteMediaFile(const char* name, const std::function<bool(const char* path)>& write);
