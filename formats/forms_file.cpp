#include "formats/forms_file.h"

#include <cstring>

#include "foundation/bytereader.h"

namespace qor::forms_file {

namespace {

constexpr size_t FORM_HEADER = 24;
constexpr size_t LIST_HEADER = 4;

template <class T>
void put(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

bool fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

bool ReadForm(ByteReader& r, Form& f, std::string* why) {
  f.tag = r.get_i32();
  const int32_t n = r.get_i32();
  f.reserved = r.get_i32();
  f.x = r.get_f32();
  f.y = r.get_f32();
  r.get_i32();  // the reserved word again
  if (r.failed) return fail(why, "the file ends inside a form header");
  if (n < 0 || n > MAX_POINTS) return fail(why, "a form holds a negative count or more than 4096 points");
  if (!r.fits(static_cast<uint64_t>(n), 12, MAX_POINTS)) return fail(why, "the file ends inside a form's points");
  f.points.resize(static_cast<size_t>(n) * 2);
  f.lengths.resize(static_cast<size_t>(n));
  for (float& p : f.points) p = r.get_f32();
  for (float& l : f.lengths) l = r.get_f32();
  return !r.failed;
}

}  // namespace

std::vector<uint8_t> Write(const File& f) {
  std::vector<uint8_t> out(f.name, f.name + NAME_SIZE);
  put<int32_t>(out, static_cast<int32_t>(f.lists.size()));
  for (const std::vector<Form>& list : f.lists) {
    put<int32_t>(out, static_cast<int32_t>(list.size()));
    for (const Form& form : list) {
      const int32_t n = static_cast<int32_t>(form.lengths.size());
      put<int32_t>(out, form.tag);
      put<int32_t>(out, n);
      put<int32_t>(out, form.reserved);
      put<float>(out, form.x);
      put<float>(out, form.y);
      put<int32_t>(out, form.reserved);
      for (int32_t i = 0; i < 2 * n; i++) put<float>(out, form.points[static_cast<size_t>(i)]);
      for (int32_t i = 0; i < n; i++) put<float>(out, form.lengths[static_cast<size_t>(i)]);
    }
  }
  return out;
}

bool Read(const uint8_t* data, size_t size, File& out, std::string* why) {
  ByteReader r(data, size);
  File f;
  if (!r.read(f.name, NAME_SIZE)) return fail(why, "the file is shorter than its name");
  const int32_t lists = r.get_i32();
  if (r.failed) return fail(why, "the file ends before the list count");
  // Every list holds at least its count.
  if (lists < 0 || !r.fits(static_cast<uint64_t>(lists), LIST_HEADER, UINT32_MAX))
    return fail(why, "the list count is negative or larger than the file");
  f.lists.resize(static_cast<size_t>(lists));
  for (std::vector<Form>& list : f.lists) {
    const int32_t forms = r.get_i32();
    if (r.failed) return fail(why, "the file ends before a form count");
    if (forms < 0 || !r.fits(static_cast<uint64_t>(forms), FORM_HEADER, UINT32_MAX))
      return fail(why, "a form count is negative or larger than the file");
    list.resize(static_cast<size_t>(forms));
    for (Form& form : list)
      if (!ReadForm(r, form, why)) return false;
  }
  out = std::move(f);
  return true;
}

}  // namespace qor::forms_file
