// The work space object: buffers, scratch strings, argument-list stack.
#include "script/compiler/rsscript.h"

#include <cstdlib>
#include <cstring>

RSScript RSS(true);

RSScript::RSScript(bool) {
  initialised = 1;
  sharing = -1;
  AllocateBuffers();
  sharing = 0;
}

RSScript::~RSScript() {
  if (!initialised) return;
  InitTabStrings();
  ReleaseBuffers();
  initialised = 0;
}

void RSScript::AllocateBuffers() {
  buf = new RSBuffers;
  buf->items.resize(1);
}

void RSScript::ReleaseBuffers() {
  delete buf;
  buf = nullptr;
}

void RSScript::InitTabStrings() {
  for (char* s : scratch) free(s);
  scratch.clear();
}

char* RSScript::memstring(size_t n) {
  size_t size = n + 1 < SCRATCH_BLOCK ? SCRATCH_BLOCK : n + 1;
  char* s = static_cast<char*>(calloc(size, 1));
  if (!s) return nullptr;
  scratch.push_back(s);
  return s;
}

std::string* RSScript::PushArgList() {
  if (!buf || arg_depth >= ARG_LIST_MAX) return nullptr;
  arg_depth++;
  if (buf->items.size() <= static_cast<size_t>(arg_depth)) buf->items.resize(arg_depth + 1);
  std::string* s = &buf->items[arg_depth];
  s->clear();
  return s;
}

void RSScript::PopArgList() {
  if (arg_depth > 0) arg_depth--;
}

char* RSScript::Put(std::string& b, const char* s, size_t n) {
  b.assign(s, n);
  return b.data();
}
