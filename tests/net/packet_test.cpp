#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/packet.h"

namespace {

std::vector<uint8_t> Frame(int16_t len, int16_t type, const char* tag, const void* data, size_t n) {
  std::vector<uint8_t> f(12 + n);
  memcpy(f.data(), &len, 2);
  memcpy(f.data() + 2, &type, 2);
  if (tag) memcpy(f.data() + 4, tag, strnlen(tag, 8));
  if (n) memcpy(f.data() + 12, data, n);
  return f;
}

TEST(NetFrames, StatusPacketBytes) {
  int32_t player = 2;
  PAQUET* p = NewPacket(0, NET_GETSET_STATUS, &player, nullptr, 4);
  uint8_t out[64];
  ASSERT_EQ(EncodeFrame(*p, out, sizeof out), 16u);
  const uint8_t want[16] = {0x04, 0x00, 0x0F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0};
  EXPECT_EQ(memcmp(out, want, 16), 0);
  p->len = 0;
  EXPECT_EQ(EncodeFrame(*p, out, sizeof out), 12u);
  p->len = -1;
  EXPECT_EQ(EncodeFrame(*p, out, sizeof out), 0u);
  delete p;
}

TEST(NetFrames, TagIsFirstEightBytesOfName) {
  PAQUET* p = NewPacket(0, NET_GETSET_NAME, nullptr, "Alexandrina", 0);
  EXPECT_EQ(memcmp(p->tag, "Alexandr", 8), 0);
  delete p;
  p = NewPacket(0, NET_GETSET_NAME, nullptr, "Bo", 0);
  const char want[8] = {'B', 'o', 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(p->tag, want, 8), 0);
  delete p;
}

TEST(NetFrames, StreamOfKeepAlivesAndFrames) {
  // keep-alive, keep-alive, a frame, keep-alive, a full 8,192-byte frame
  std::vector<uint8_t> s = {0x66, 0xFD, 0x66, 0xFD};
  auto a = Frame(3, NET_MSG, "chan", "abc", 3);
  s.insert(s.end(), a.begin(), a.end());
  s.push_back(0x66);
  s.push_back(0xFD);
  std::vector<uint8_t> big(8192);
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<uint8_t>(i * 7);
  auto b = Frame(8192, NET_DATAS, nullptr, big.data(), big.size());
  s.insert(s.end(), b.begin(), b.end());

  std::vector<FrameResult> kinds;
  PAQUET p;
  size_t at = 0, used = 0;
  for (int guard = 0; guard < 10 && at < s.size(); guard++) {
    FrameResult r = DecodeFrame(s.data() + at, s.size() - at, &p, &used);
    ASSERT_NE(r, FrameResult::Bad);
    ASSERT_NE(r, FrameResult::NeedMore);
    kinds.push_back(r);
    if (r == FrameResult::Frame && kinds.size() == 3) {
      EXPECT_EQ(p.len, 3);
      EXPECT_EQ(p.type, NET_MSG);
      EXPECT_EQ(memcmp(p.data, "abc", 3), 0);
      EXPECT_EQ(memcmp(p.tag, "chan\0\0\0\0", 8), 0);
    }
    at += used;
  }
  ASSERT_EQ(kinds.size(), 5u);
  EXPECT_EQ(kinds[0], FrameResult::KeepAlive);
  EXPECT_EQ(kinds[1], FrameResult::KeepAlive);
  EXPECT_EQ(kinds[3], FrameResult::KeepAlive);
  EXPECT_EQ(p.len, 8192);
  EXPECT_EQ(memcmp(p.data, big.data(), big.size()), 0);
}

TEST(NetFrames, SplitFrameWaitsForItsRest) {
  auto f = Frame(5, NET_MSG, nullptr, "hello", 5);
  PAQUET p;
  size_t used = 9;
  for (size_t cut : {0u, 1u, 2u, 11u, 12u, 16u}) {
    EXPECT_EQ(DecodeFrame(f.data(), cut, &p, &used), FrameResult::NeedMore) << cut;
    EXPECT_EQ(used, 0u);
  }
  EXPECT_EQ(DecodeFrame(f.data(), f.size(), &p, &used), FrameResult::Frame);
  EXPECT_EQ(used, 17u);
}

TEST(NetFrames, LengthsOutsideThePayloadAreRefused) {
  PAQUET p;
  size_t used = 0;
  for (int16_t len : {int16_t(-1), int16_t(-13), int16_t(8193), int16_t(32767), int16_t(-32768)}) {
    auto f = Frame(len, NET_MSG, nullptr, nullptr, 0);
    f.resize(8300);  // plenty of bytes behind it: still refused
    EXPECT_EQ(DecodeFrame(f.data(), f.size(), &p, &used), FrameResult::Bad) << len;
  }
}

TEST(NetFrames, PacketNames) {
  EXPECT_STREQ(NetPacketName(0), "...");
  EXPECT_STREQ(NetPacketName(2), "MSG/DATAS_CSC");
  EXPECT_STREQ(NetPacketName(17), "WAIT MESSAGE");
  EXPECT_STREQ(NetPacketName(20), "IP");
  EXPECT_STREQ(NetPacketName(21), "<null>");
  EXPECT_STREQ(NetPacketName(32), "<null>");
  EXPECT_EQ(NetPacketName(33), nullptr);
  EXPECT_EQ(NetPacketName(-1), nullptr);
}

std::vector<int> Types(const PacketList& l) {
  std::vector<int> t;
  for (PAQUET* p = l.first; p; p = p->next) t.push_back(p->type);
  int back = 0;
  for (PAQUET* p = l.last; p; p = p->prev) back++;
  EXPECT_EQ(back, l.count);
  EXPECT_EQ(static_cast<int>(t.size()), l.count);
  return t;
}

TEST(NetLists, RemovingTheCurrentNode) {
  struct Case { int n, at; std::vector<int> left; int next; };
  const Case cases[] = {
      {3, 1, {1, 3}, 3},   // middle
      {3, 0, {2, 3}, 2},   // front
      {3, 2, {1, 2}, -1},  // back
      {1, 0, {}, -1},      // the only one
  };
  for (const Case& c : cases) {
    PacketList l;
    for (int i = 1; i <= c.n; i++) l.Append(NewPacket(0, i, nullptr, nullptr, 0));
    l.current = l.first;
    for (int i = 0; i < c.at; i++) l.current = l.current->next;
    PAQUET* next = l.DeleteAndGetNext();
    EXPECT_EQ(next ? next->type : -1, c.next);
    EXPECT_EQ(Types(l), c.left);
    if (c.left.empty()) {
      EXPECT_EQ(l.first, nullptr);
      EXPECT_EQ(l.last, nullptr);
    } else {
      EXPECT_EQ(l.first->type, c.left.front());
      EXPECT_EQ(l.last->type, c.left.back());
    }
  }
  PacketList empty;
  EXPECT_EQ(empty.DeleteAndGetNext(), nullptr);
}

TEST(NetLists, PrependAndUnlink) {
  PacketList l;
  l.Append(NewPacket(0, 2, nullptr, nullptr, 0));
  l.Prepend(NewPacket(0, 1, nullptr, nullptr, 0));
  l.Append(NewPacket(0, 3, nullptr, nullptr, 0));
  EXPECT_EQ(Types(l), (std::vector<int>{1, 2, 3}));
  PAQUET* head = l.first;
  l.Unlink(head);
  l.Append(head);
  EXPECT_EQ(Types(l), (std::vector<int>{2, 3, 1}));
  l.Clear();
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.first, nullptr);
}

}  // namespace
