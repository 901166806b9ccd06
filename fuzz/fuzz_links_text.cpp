// Links texts through the reader: every request it gives holds a rule of
// the seven, a partner (D rules only, 0 or more), a finite stiffness,
// point and axis, distinct vertex numbers of 0 or more (a vertex anchor
// lists at least one), and lines in increasing order below the bad line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scene/links_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const links_text::Reading r = links_text::Read(text.data(), text.size());
  int last = 0;
  for (const links_text::Request& q : r.requests) {
    if (q.rule < links_text::Rule::SLINK || q.rule > links_text::Rule::DSPRING) abort();
    const bool d = q.rule >= links_text::Rule::DLINK;
    if (d != (q.partner >= 0)) abort();
    if (!std::isfinite(q.stiffness)) abort();
    for (int k = 0; k < 3; k++)
      if (!std::isfinite(q.point[k]) || !std::isfinite(q.axis[k])) abort();
    if (q.anchor == links_text::Anchor::VERTICES && q.vertices.empty()) abort();
    for (size_t i = 0; i < q.vertices.size(); i++) {
      if (q.vertices[i] < 0) abort();
      for (size_t j = 0; j < i; j++)
        if (q.vertices[i] == q.vertices[j]) abort();
    }
    if (q.line < last || (r.badLine && q.line >= r.badLine)) abort();
    last = q.line;
  }
  return 0;
}
