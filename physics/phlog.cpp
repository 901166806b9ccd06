#include "physics/phlog.h"

#include <cstdio>
#include <cstring>

#include "foundation/textbuf.h"

char PH_Context[PH_CONTEXT_SIZE] = "";
CList<char*> Log_Physic;

using qor::str_copy;
using qor::str_format;

namespace {

// The lines go with the process.
struct LogOwner {
  ~LogOwner() { PH_ClearLog(); }
} owner;

void Keep(const char* line) {
  const size_t n = std::strlen(line);
  char* copy = new char[n + 1];
  std::memcpy(copy, line, n + 1);
  Log_Physic.Add(copy);
}

}  // namespace

void PH_SetContext(const char* text) { str_copy(PH_Context, text ? text : ""); }

void PH_Log(const char* text) {
  char line[PH_LINE_SIZE];
  str_format(line, sizeof line, "[%s]: %s", PH_Context, text ? text : "");
  Keep(line);
}

void PH_Log(const char* text, int value) {
  char line[PH_LINE_SIZE];
  str_format(line, sizeof line, "[%s]: %s (%d)", PH_Context, text ? text : "", value);
  Keep(line);
}

void PH_Log(const char* text, float value) {
  char line[PH_LINE_SIZE];
  str_format(line, sizeof line, "[%s]: %s (%3.3f)", PH_Context, text ? text : "", (double)value);
  Keep(line);
}

void PH_Log(const char* text, CVector v) {
  char line[PH_LINE_SIZE];
  str_format(line, sizeof line, "[%s]: %s (%3.3f,%3.3f,%3.3f)", PH_Context, text ? text : "", (double)v.x,
             (double)v.y, (double)v.z);
  Keep(line);
}

void PH_Log(const char* text, CQuaternion q) {
  char line[PH_LINE_SIZE];
  str_format(line, sizeof line, "[%s]: %s (%3.3f,%3.3f,%3.3f,%3.3f)", PH_Context, text ? text : "", (double)q.s,
             (double)q.n.x, (double)q.n.y, (double)q.n.z);
  Keep(line);
}

int PH_WriteLog(const char* path) {
  FILE* f = path ? std::fopen(path, "w") : nullptr;
  if (!f) return 0;
  for (CElement<char*>* e = Log_Physic.first; e; e = e->next) {
    std::fputs(e->data, f);
    std::fputs("\n", f);
  }
  return std::fclose(f);
}

void PH_ClearLog() {
  for (CElement<char*>* e = Log_Physic.first; e; e = e->next) delete[] e->data;
  Log_Physic.Free();
}
