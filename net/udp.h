#pragma once
// LAN announcements over UDP: a broadcaster sends a small datagram every
// 10 ms, a listener lists each sender's address once with the name it
// announced. Datagrams: marker 12 (4 bytes, the default name) or marker 13
// and a name of at most 15 characters (20 bytes).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

constexpr int UDP_MAX_SENDERS = 256;
constexpr int UDP_TEXT_SIZE = 16;
constexpr int UDP_DATAGRAM_MAX = 20;
constexpr uint8_t UDP_MARKER_DEFAULT = 12;
constexpr uint8_t UDP_MARKER_NAMED = 13;

struct UdpSettings {
  uint16_t port = 6666;
  char default_name[128] = "Tarnwick";
  // Where announcements go; tests point these at 127.255.255.255 and
  // nothing else. The second, when set, is also sent to: a loopback-only
  // host reaches no global broadcast.
  char broadcast_address[64] = "255.255.255.255";
  char second_address[64] = "127.255.255.255";
  // The fallback when no broadcast could be sent: this multicast group on
  // the interface of this address (the loopback one by default), which the
  // listener joins. An empty group turns the fallback off.
  char multicast_group[64] = "239.255.66.66";
  char multicast_interface[64] = "127.0.0.1";
  int period_ms = 10;
  int ok_wait_ms = 400;
};

// 0 none, 6 the broadcast option could not be set, 7 the listener could not
// bind.
extern std::atomic<int> UDP_Error;

struct UDP {
  UdpSettings settings;
  int mode = 0;  // 1 broadcaster, 0 listener
  bool running = false;
  char name[128] = {};

  UDP() { Reset(); }
  ~UDP() { Free(); }
  UDP(const UDP&) = delete;
  UDP& operator=(const UDP&) = delete;

  void Reset();
  // "INIT" starts a broadcaster, any other text a listener; a running
  // object is stopped first. True when running.
  bool Init(const char* how);
  // Stops the thread and joins it.
  void Free();
  // Waits up to ok_wait_ms for an announcement; copies the address of the
  // last sender heard into out and returns true, else false.
  bool Ok(char* out, size_t cap);
  int nbList();
  // Copies entries 0..count-1 of the address or name table, 16 bytes each,
  // into out as far as cap allows (whole entries); returns the count.
  int List(char* out, size_t cap);
  int ListNames(char* out, size_t cap);
  // Announcement name, cut to 15 characters.
  void SetName(const char* text);

  // The datagram this broadcaster sends; returns its size (4 or 20).
  int BuildDatagram(uint8_t* out) const;
  // Records one received datagram from the dotted address `from`.
  void Heard(const uint8_t* data, size_t n, const char* from);

 private:
  void ThreadProc();
  int CopyTable(const char (*table)[UDP_TEXT_SIZE], char* out, size_t cap);

  // The datagram of this run, built by Init: a new name waits for the next.
  uint8_t datagram_[UDP_DATAGRAM_MAX] = {};
  int datagram_len_ = 0;
  int sock_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::condition_variable heard_cv_;
  bool heard_ = false;
  char last_heard_[64] = {};
  char addresses_[UDP_MAX_SENDERS][UDP_TEXT_SIZE] = {};
  char senders_[UDP_MAX_SENDERS][UDP_TEXT_SIZE] = {};
  int count_ = 0;
};
