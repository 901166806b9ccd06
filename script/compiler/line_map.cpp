// The origin of each line of a program's text after its #include lines
// were replaced by the files they name.
#include "script/compiler/line_map.h"

#include <climits>

namespace {

// The script's own lines before any include: as many as a text can hold.
constexpr int ALL_LINES = INT_MAX / 2;

}  // namespace

const ScriptLineMap::Run* ScriptLineMap::find(int line) const {
  for (const Run& r : runs)
    if (line >= r.first && line < r.first + r.count) return &r;
  return nullptr;
}

void ScriptLineMap::Insert(int at, int lines, const std::string& name, const std::string& text) {
  if (runs.empty()) runs.push_back({1, ALL_LINES, 0, 1, 0});
  if (lines < 1) lines = 1;
  size_t k = 0;
  while (k < runs.size() && !(at >= runs[k].first && at < runs[k].first + runs[k].count)) k++;
  if (k == runs.size()) return;
  const Run r = runs[k];
  const int before = at - r.first;
  const int script_line = r.file == 0 ? r.file_first + before : r.script_line;
  files.push_back({name, text});
  std::vector<Run> split;
  if (before > 0) split.push_back({r.first, before, r.file, r.file_first, r.script_line});
  split.push_back({at, lines, static_cast<int>(files.size()), 1, script_line});
  if (r.count - before - 1 > 0)
    split.push_back({at + lines, r.count - before - 1, r.file, r.file_first + before + 1, r.script_line});
  runs.erase(runs.begin() + static_cast<long>(k));
  runs.insert(runs.begin() + static_cast<long>(k), split.begin(), split.end());
  for (size_t i = k + split.size(); i < runs.size(); i++) runs[i].first += lines - 1;
}

int ScriptLineMap::ScriptLine(int line) const {
  const Run* r = find(line);
  if (!r) return line;
  return r->file == 0 ? r->file_first + (line - r->first) : r->script_line;
}

const ScriptLineMap::File* ScriptLineMap::IncludedLine(int line, int* file_line) const {
  const Run* r = find(line);
  if (!r || r->file == 0) return nullptr;
  if (file_line) *file_line = r->file_first + (line - r->first);
  return &files[static_cast<size_t>(r->file - 1)];
}
