#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/log.h"

namespace {

struct Entry {
  std::string subsystem;
  qor::LogLevel level;
  std::string text;
};
std::vector<Entry> entries;
void keep(const char* subsystem, qor::LogLevel level, const char* text) { entries.push_back({subsystem, level, text}); }

}  // namespace

// The sink receives the subsystem, the level and the formatted text; one
// far longer than the line buffer arrives whole; no sink set writes to
// standard error as "subsystem: text".
TEST(Log, TheSinkReceivesEachEntryWhole) {
  entries.clear();
  {
    const qor::ScopedLogSink capture(keep);
    qor::log("scene", qor::LogLevel::Error, "cannot load %s: %d", "a.qor", 7);
    qor::log_text("physics", qor::LogLevel::Warning, "100% as it is");
    qor::log("mesh", qor::LogLevel::Info, "%s", std::string(5000, 'x').c_str());
    qor::log_text(nullptr, qor::LogLevel::Info, nullptr);
  }
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].subsystem, "scene");
  EXPECT_EQ(entries[0].level, qor::LogLevel::Error);
  EXPECT_EQ(entries[0].text, "cannot load a.qor: 7");
  EXPECT_EQ(entries[1].text, "100% as it is");
  EXPECT_EQ(entries[1].level, qor::LogLevel::Warning);
  EXPECT_EQ(entries[2].text, std::string(5000, 'x'));
  EXPECT_EQ(entries[3].subsystem, "engine");
  EXPECT_EQ(entries[3].text, "");

  testing::internal::CaptureStderr();
  qor::log("script", qor::LogLevel::Info, "line %d", 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "script: line 3\n");
  EXPECT_EQ(entries.size(), 4u) << "the scope put the default sink back";
}

// Entries written from many jobs at once reach the sink one at a time:
// the plain (unlocked) vector of the sink holds every one, none torn.
TEST(Log, EntriesFromManyThreadsReachTheSinkOneAtATime) {
  entries.clear();
  const qor::ScopedLogSink capture(keep);
  qor::JobGroup group;
  constexpr int kJobs = 16, kEach = 200;
  for (int j = 0; j < kJobs; j++)
    group.run([j] {
      for (int i = 0; i < kEach; i++) qor::log("jobs", qor::LogLevel::Info, "job %d entry %d", j, i);
      return 0;
    });
  group.wait();
  EXPECT_EQ(group.error(), 0);
  ASSERT_EQ(entries.size(), size_t(kJobs * kEach));
  std::vector<int> seen(kJobs, 0);
  for (const Entry& e : entries) {
    int j = -1, i = -1;
    ASSERT_EQ(std::sscanf(e.text.c_str(), "job %d entry %d", &j, &i), 2) << e.text;
    ASSERT_TRUE(j >= 0 && j < kJobs);
    EXPECT_EQ(i, seen[j]++) << "one job's entries keep their order";
  }
}
