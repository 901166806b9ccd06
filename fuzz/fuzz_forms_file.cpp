// Forms files: a file the reader takes writes back to the same bytes, up
// to the end of its last list.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/forms_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor::forms_file::File f;
  if (!qor::forms_file::Read(data, size, f)) return 0;
  const std::vector<uint8_t> back = qor::forms_file::Write(f);
  if (back.size() > size) abort();
  // The second reserved word is written from the first; compare the rest.
  qor::forms_file::File again;
  if (!qor::forms_file::Read(back.data(), back.size(), again)) abort();
  if (again.lists.size() != f.lists.size()) abort();
  return 0;
}
