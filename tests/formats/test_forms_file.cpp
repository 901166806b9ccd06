// The forms file: its sizes, the layout of a form record, a round trip,
// and files that announce more than they hold.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/forms_file.h"

namespace {

qor::forms_file::Form Square() {
  qor::forms_file::Form f;
  f.tag = 0;
  f.x = 1.5f;
  f.y = -2;
  f.points = {-4, -4, 4, -4, 4, 4, -4, 4};
  f.lengths = {1, 1, 0.5f, 2};
  return f;
}

int32_t Int(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace

TEST(FormsFile, SizesAndLayout) {
  qor::forms_file::File empty;
  EXPECT_EQ(qor::forms_file::Write(empty).size(), 1028u);
  qor::forms_file::File one;
  std::strcpy(one.name, "picture.png");
  one.lists.push_back({Square()});
  const std::vector<uint8_t> b = qor::forms_file::Write(one);
  ASSERT_EQ(b.size(), 1104u);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data()), "picture.png");
  EXPECT_EQ(Int(b, 1024), 1);
  EXPECT_EQ(Int(b, 1028), 1);
  EXPECT_EQ(Int(b, 1032), 0);  // closed
  EXPECT_EQ(Int(b, 1036), 4);
  EXPECT_EQ(Int(b, 1040), 0);
  float x;
  std::memcpy(&x, b.data() + 1044, 4);
  EXPECT_FLOAT_EQ(x, 1.5f);
  std::memcpy(&x, b.data() + 1056 + 8 * 4 + 8, 4);
  EXPECT_FLOAT_EQ(x, 0.5f);
}

TEST(FormsFile, RoundTrip) {
  qor::forms_file::File f;
  qor::forms_file::Form open;
  open.tag = 1;
  open.points = {0, 0, 1, 1, 2, 0};
  open.lengths = {0.25f, 3, 1};
  f.lists = {{Square(), open}, {}, {open}};
  const std::vector<uint8_t> b = qor::forms_file::Write(f);
  qor::forms_file::File back;
  ASSERT_TRUE(qor::forms_file::Read(b.data(), b.size(), back));
  ASSERT_EQ(back.lists.size(), 3u);
  ASSERT_EQ(back.lists[0].size(), 2u);
  EXPECT_TRUE(back.lists[1].empty());
  EXPECT_EQ(back.lists[0][1].tag, 1);
  EXPECT_EQ(back.lists[0][1].lengths, open.lengths);
  EXPECT_EQ(back.lists[0][0].points, Square().points);
  EXPECT_FLOAT_EQ(back.lists[0][0].y, -2);
  EXPECT_EQ(qor::forms_file::Write(back), b);
}

TEST(FormsFile, FilesThatAnnounceTooMuchAreRefused) {
  qor::forms_file::File f;
  f.lists = {{Square()}};
  const std::vector<uint8_t> good = qor::forms_file::Write(f);
  std::vector<std::vector<uint8_t>> bad;
  for (size_t cut : {size_t(10), size_t(1026), size_t(1030), size_t(1050), good.size() - 1})
    bad.emplace_back(good.begin(), good.begin() + long(cut));
  auto with = [&](size_t at, int32_t v) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  bad.push_back(with(1024, 2));          // two lists, one present
  bad.push_back(with(1024, -1));
  bad.push_back(with(1024, 0x7fffffff));
  bad.push_back(with(1028, 1000000));    // forms
  bad.push_back(with(1028, -3));
  bad.push_back(with(1036, 4097));       // points past 4096
  bad.push_back(with(1036, -1));
  bad.push_back(with(1036, 5));          // one point more than present
  for (size_t k = 0; k < bad.size(); k++) {
    qor::forms_file::File out;
    out.lists.resize(7);
    std::string why;
    EXPECT_FALSE(qor::forms_file::Read(bad[k].data(), bad[k].size(), out, &why)) << k;
    EXPECT_FALSE(why.empty()) << k;
    EXPECT_EQ(out.lists.size(), 7u) << k;
  }
}
