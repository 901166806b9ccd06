#pragma once
// The front of a scene package read without loading the scene: its header,
// its description block and the thumbnail the header announces. The
// player's load screen and the scripts' header built-ins read it here.
#include "formats/image.h"
#include "scene/classQOR.h"
#include "scene/qorheader.h"
#include "script/runtime/record_io.h"

struct SceneHeaderPeek {
  QORHeader header{};
  bool header_read = false;  // the header was whole, whatever followed
  char description[QOR_DESCRIPTION_SIZE] = {};
  IMAGE_DATAS thumbnail;  // owned by the caller once read
  // False when the header announced a thumbnail that is no picture (the
  // blank one stands in).
  bool thumbnail_decoded = true;
};

// Reads the header, the description block and the thumbnail that the
// header announces; without a thumbnail, or with one that is no picture, a
// blank 16 x 16 picture. False, nothing allocated, when the data ends
// before them, the description has no zero byte, or the thumbnail's length
// passes the data.
bool peek_scene_header(qor::rt::ByteIn& in, SceneHeaderPeek& out);
// The same from a file on disk; false when it cannot be opened.
bool peek_scene_file(const char* path, SceneHeaderPeek& out);
