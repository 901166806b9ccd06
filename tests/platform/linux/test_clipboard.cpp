#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>

#include "platform/linux/clipboard.h"
#include "platform/linux/events.h"
#include "xserver.h"

namespace {

std::string take(char* p) {
  std::string s = p ? p : "(null)";
  std::free(p);
  return s;
}

struct Clipboard : XTest {
  // Reads the clipboard with xclip while the event pump serves the request.
  std::string xclip_out() {
    auto out = std::async(std::launch::async, [] { return sh_out("xclip -o -selection clipboard 2>/dev/null"); });
    while (out.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) ReadEvents();
    return out.get();
  }
  void xclip_in(const std::string& utf8, const char* target = "UTF8_STRING") {
    ASSERT_EQ(sh("printf '%s' '" + utf8 + "' | xclip -selection clipboard -t " + target + " -i"), 0);
  }
};

TEST_F(Clipboard, EngineTextReachesOtherProgramsAsUtf8) {
  REQUIRE_X();
  open_window(true);
  SetClipBoard("\xe9t\xe9 caf\xe9 <ok>");
  EXPECT_EQ(xclip_out(), "\xc3\xa9t\xc3\xa9 caf\xc3\xa9 <ok>");
}

TEST_F(Clipboard, OtherProgramsTextArrivesOneBytePerCharacter) {
  REQUIRE_X();
  open_window(true);
  struct Case {
    const char* utf8;
    const char* expected;
  } cases[] = {
      {"plain text", "plain text"},
      {"na\xc3\xafve \xc3\xa0 la fran\xc3\xa7" "aise", "na\xefve \xe0 la fran\xe7" "aise"},
      {"5 \xe2\x82\xac, \xe4\xb8\xad\xe6\x96\x87, \xf0\x9f\x98\x80", "5 ?, ??, ?"},
  };
  for (const Case& c : cases) {
    xclip_in(c.utf8);
    EXPECT_EQ(take(GetClipBoard()), c.expected) << c.utf8;
  }
}

TEST_F(Clipboard, NoTextReadsAsAnEmptyString) {
  REQUIRE_X();
  open_window(true);
  EXPECT_EQ(take(GetClipBoard()), "");
  xclip_in("\\x89PNG", "image/png");
  EXPECT_EQ(take(GetClipBoard()), "");
}

TEST_F(Clipboard, RoundTripThroughTheSystemClipboard) {
  REQUIRE_X();
  open_window(true);
  std::string all;
  for (int c = 32; c < 256; ++c) all += char(c);
  SetClipBoard(all.c_str());
  EXPECT_EQ(take(GetClipBoard()), all);
}

}  // namespace
