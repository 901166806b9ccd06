#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>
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
  // Offers text with xclip (in the foreground, so that it can be ended) and
  // waits until it owns the clipboard.
  std::vector<int> offers;
  void xclip_in(const std::string& utf8, const char* target = "UTF8_STRING") {
    const unsigned before = clipboard_owner();
    const std::string pid = run_output_line("printf '%s' '" + utf8 + "' | xclip -quiet -selection clipboard -t " +
                                            target + " -i >/dev/null 2>&1 & echo $!");
    offers.push_back(std::atoi(pid.c_str()));
    ASSERT_TRUE(pump_until([this, before] {
      const unsigned owner = clipboard_owner();
      return owner != before && owner != 0;
    }));
  }
  void TearDown() override {
    for (int pid : offers)
      if (pid > 0) kill(pid, SIGTERM);
    XTest::TearDown();
  }
  // Asks through the connection the fixture holds to its own server: a new
  // connection for every look while the pump waits would make hundreds.
  unsigned clipboard_owner() {
    xcb_connection_t* c = x.hold;
    if (!c || xcb_connection_has_error(c)) return 0;
    if (!clipboard_atom) {
      xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr);
      clipboard_atom = a ? a->atom : 0;
      free(a);
      if (!clipboard_atom) return 0;
    }
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_atom), nullptr);
    const unsigned owner = r ? r->owner : 0;
    free(r);
    return owner;
  }
  xcb_atom_t clipboard_atom = 0;
};

TEST_F(Clipboard, EngineTextReachesOtherProgramsAsUtf8) {
  REQUIRE_X();
  open_window(true);
  SetClipBoard("\xe9t\xe9 caf\xe9 <ok>");
  EXPECT_EQ(xclip_clipboard(), "\xc3\xa9t\xc3\xa9 caf\xc3\xa9 <ok>");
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
