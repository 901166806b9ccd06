#include "platform/gl/msl/msl_memo.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

struct MemoEntry {
  bool ok = false;
  MSLConversion conversion;
};

std::mutex memo_lock;
// Keyed by the pass count and the text.
std::unordered_map<std::string, MemoEntry> memo_entries;

}  // namespace

bool msl_to_glsl_memo(const char* metal_text, int pass_count, MSLConversion& out) {
  if (!metal_text) return msl_to_glsl(metal_text, pass_count, out);
  std::string key = std::to_string(pass_count) + ":" + metal_text;
  {
    std::lock_guard<std::mutex> hold(memo_lock);
    const auto at = memo_entries.find(key);
    if (at != memo_entries.end()) {
      out = at->second.conversion;
      return at->second.ok;
    }
  }
  MemoEntry entry;
  entry.ok = msl_to_glsl(metal_text, pass_count, entry.conversion);
  out = entry.conversion;
  const bool ok = entry.ok;
  std::lock_guard<std::mutex> hold(memo_lock);
  if (memo_entries.size() >= size_t(MSL_MEMO_TEXTS)) memo_entries.clear();
  memo_entries.emplace(std::move(key), std::move(entry));
  return ok;
}
