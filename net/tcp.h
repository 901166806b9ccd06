#pragma once
// One player's endpoint of the TCP player protocol: a server with up to 63
// clients, a client of one server, or a peer linked to every other peer. A
// network thread per endpoint sends, accepts, receives and dispatches
// packets; the script side queues data and reads the tables.
//
// Locking: `tables` guards the player and connection tables (the network
// thread holds it while it dispatches); each packet list has its own `busy`
// lock. The order is tables, then recv_list, then send_list.
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "net/packet.h"

constexpr int NET_MAX_CONNEXIONS = 64;
constexpr int NET_NAME_SIZE = 128;
constexpr int NET_IP_SIZE = 128;
constexpr int NET_HOST_SIZE = 512;
constexpr int NET_OUT_BUFFER = 32768;
constexpr int NET_EVENT_SERVER_CHANGED = 555;
constexpr int NET_EVENT_BECAME_SERVER = 666;
// The peer table: int32 count, 64 host texts of 16 bytes, 64 int32 numbers.
constexpr int NET_PEER_TABLE_ENTRIES = 64;
constexpr int NET_PEER_HOST_SIZE = 16;
constexpr int NET_PEER_HOSTS_AT = 4;
constexpr int NET_PEER_NUMBERS_AT = NET_PEER_HOSTS_AT + NET_PEER_TABLE_ENTRIES * NET_PEER_HOST_SIZE;
constexpr int NET_PEER_TABLE_SIZE = NET_PEER_NUMBERS_AT + NET_PEER_TABLE_ENTRIES * 4;

// An endpoint's settings: the port, the local address and the time-outs,
// each defaulted to the engine's own value.
struct NetSettings {
  uint16_t port = 1111;
  // The local IP text and the address this endpoint binds to; empty: the
  // address is chosen from the interfaces and sockets bind to any address.
  char local_address[64] = "";
  // A link that brings no byte (keep-alives included) for this long is lost.
  int silence_ms = 5000;
  // Time between keep-alives on a link that has nothing else to send.
  int keepalive_ms = 20;
  // Time a connection attempt may take.
  int connect_ms = 2000;
  // Least time between two requests for the missing player names.
  int names_request_ms = 50;
  // Time Migration waits for its packets to leave.
  int migration_wait_ms = 2000;
};

// Last error of the TCP layer: 0 none, 1 listen failed, 2 connect failed.
extern std::atomic<int> TCP_Error;

// Signalled by a network thread after each of its cycles and when it ends,
// once the cycle's changes to the endpoint are made. Endpoints may share
// one, so that a wait can cover a condition on several of them.
struct NetSignal {
  std::mutex lock;
  std::condition_variable cycled;
  void Notify();
  // Waits at most ms for done, checked now and after every notification.
  // done may take the endpoints' locks: no network thread holds one while
  // it notifies. False on time-out.
  bool Wait(int ms, const std::function<bool()>& done);
};

struct Connexion {
  sockaddr_in addr{};
  int sock = -1;  // -1: no socket (free slot or lost link)
  char host[NET_HOST_SIZE] = {};
  int32_t client_number = 0;
  int32_t local_number = 0;
  int32_t remote_number = 0;
  int32_t lost_count = 0;
  // On the server: the link asked for the names while one was missing; it
  // is answered once every name is known.
  bool names_asked = false;
  // On the server: the link has asked for the names since it was made.
  bool asked_before = false;
  int64_t last_rx_ms = 0;
  int64_t last_tx_ms = 0;
  int64_t out_stuck_ms = 0;
  size_t inlen = 0;
  size_t outlen = 0;
  uint8_t inbuf[NET_FRAME_MAX];
  uint8_t outbuf[NET_OUT_BUFFER];
};

struct PlayerName {
  char name[NET_NAME_SIZE];
  int32_t status;
};

struct RecvData {
  const char* tag;
  uint8_t data[NET_MAX_PAYLOAD];
  int32_t size;
  int32_t sender;
};

struct TCP {
  NetSettings settings;
  uint16_t port = 1111;
  uint8_t peer_mode = 0;
  std::atomic<uint8_t> logged_in{0};
  std::atomic<uint8_t> all_connected{0};
  uint8_t active = 0;
  PacketList send_list, recv_list;
  std::atomic<int32_t> nb_players{0};
  int32_t max_connections = NET_MAX_CONNEXIONS;
  std::thread thread;
  std::atomic<int32_t> stop_request{0};
  // Set by Migration: the endpoint is leaving, a wait for a new server ends.
  std::atomic<uint8_t> leaving{0};
  bool (*on_data)(RecvData*) = nullptr;
  void (*on_migrated)() = nullptr;
  bool (*on_data_slot)(RecvData*, int slot) = nullptr;
  void (*on_migrated_slot)(int slot) = nullptr;
  PlayerName names[NET_MAX_CONNEXIONS];
  int listen_sock = -1;
  std::atomic<int32_t> own_number{0};
  Connexion connexions[NET_MAX_CONNEXIONS];
  char ip_strings[NET_MAX_CONNEXIONS][NET_IP_SIZE];
  std::atomic<int32_t> nb_connexions{0};
  std::atomic<int32_t> is_server{0};
  char host_name[NET_HOST_SIZE] = {};
  std::atomic<uint8_t> server_lost{0}, server_changed{0}, error_manage{1};
  int32_t events[64] = {};
  int32_t nb_events = 0;
  int32_t slot = 0;
  int32_t wait_mark = 0;
  int64_t last_names_request_ms = 0;
  // Network thread, on the server: the player count has changed since the
  // list of names was last told whole (see AnswerNameRequests).
  bool names_due = false;
  // Network thread, on a client: all_connected is to come back through an
  // answered names request (see Upkeep).
  bool names_wanted = false;
  bool retry_refused = false;  // network thread: a data callback refused a packet
  std::unique_ptr<RecvData> delivery;  // network thread: what Deliver hands the callbacks
  bool listen_ready = true;             // network thread: the last wait saw a caller at the listener
  // The network thread's id while it dispatches: a packet queued then needs
  // no wake, the thread's next send phase comes before its next wait.
  std::atomic<std::thread::id> dispatching{};
  std::atomic<size_t> out_bytes{0};
  // Wakes the network thread's poll() when a packet is queued on an empty
  // send list or the endpoint stops.
  int wake_fd = -1;

  std::recursive_mutex tables;
  std::condition_variable sent;       // with send_list.busy: a send phase ended
  std::condition_variable processed;  // with recv_list.busy: a processing phase ended
  NetSignal own_signal;
  NetSignal* signal = &own_signal;  // set before Init to share one

  TCP() { Reset(); }
  ~TCP() { Free(); }
  TCP(const TCP&) = delete;
  TCP& operator=(const TCP&) = delete;

  void Reset();
  void SetProtocol(int variant);
  // Null server: start as server; else a client (or peer) of that host.
  // True when the network thread runs; also stored in `active`.
  bool Init(const char* server);
  void Free();
  void Migration();
  // Wakes the network thread out of its wait (a queued packet, a stop).
  void Wake();
  // On the network thread: waits up to ms unless woken first.
  void PauseUnlessWoken(int ms);

  // Script side. False when not active or the data does not fit a packet.
  bool SendToAll(const void* data, const char* tag, int len);
  bool SendToAllExcept(int number, const void* data, const char* tag, int len);
  bool SendTo(int number, const void* data, const char* tag, int len);
  bool SetName(const char* name);

  bool Status();      // send_list empty
  bool StatusRecv();  // recv_list empty
  bool AllClientsConnected() const { return all_connected.load(); }
  int GetConnectionNumber();
  int GetClientNumber(const char* name);
  // Copies the IP text of player n ("127.0.0.1" past nb_players).
  void GetIPString(int n, char* out, size_t cap);
  void GetName(int n, char* out, size_t cap);
  int GetStatus(int n);
  // Oldest network event, or -1 when there is none.
  int TakeEvent();
  // Script side: wait at most ms for done, checked after every processing
  // phase (under recv_list.busy) or every send phase (under
  // send_list.busy) of the network thread; done may read the list it is
  // called under and atomic fields, and takes no lock. False on time-out.
  bool WaitProcessed(int ms, const std::function<bool()>& done);
  bool WaitSendPhase(int ms, const std::function<bool()>& done);

  // List edits (network thread, or under the lists' locks).
  int AddDatas(int connexion, int type, const void* data, const char* tag, int len);
  int AddDatasFirst(int connexion, int type, const void* data, const char* tag, int len);
  void Queue(PAQUET* p, bool first = false);
  // Caller holds tables, off the network thread: the frame is written to
  // its socket at once when nothing waits before it on that link, else
  // queued. Saves the hop to the network thread on every message.
  void Post(PAQUET* p);
  void ClearLists();
  void PopPushReceived();
  void UpdateLists(int k, const PAQUET* keep);
  void SupprConnexion(int i);

  // Network thread.
  void ThreadProc();
  bool SendPhase();
  void AcceptPhase();
  int64_t Upkeep();
  int64_t NextDeadline() const;
  void ReceivePhase(bool send_again, int64_t upkeep_due);
  bool ProcessPhase();
  // readable: the wait saw bytes (or an error) on the link.
  void PollConnexion(int i, int64_t now, bool readable);
  void LinkFailed(int i);
  void ErrorManage(int i, bool report);
  // True when the packet is consumed; false when a data callback refused it.
  bool Dispatch(PAQUET* p);

  // Protocol steps (net/protocol.cpp).
  void OnLogin(int j);
  void Departure(int j, PAQUET* p);
  void BecomeServer(const char* ip);
  void FollowNewServer(const char* ip);
  int32_t LinkNumber() const;
  void OnPeerTable(const PAQUET* p);
  bool PeerTableValid(const PAQUET* p, int32_t* listed) const;
  bool Deliver(const PAQUET* p, int skip, int sender);
  bool NamesKnown() const;
  void AnswerNameRequests();
  void QueueAll(int type, const void* data, const char* tag, int len, int except = -1);
  void QueueInt(int connexion, int type, int32_t value, const char* tag = nullptr);
  void SendIPs();
  void RemoveConnexion(int j, int above);
  void ShiftNames(int from);
  void ShiftIPs(int from);
  void PushEvent(int code);
  bool CreateListen();
  int Dial(const char* host, sockaddr_in* addr);
  void AddConnexion(int sock, const sockaddr_in& addr, const char* host);
};

// The local IP text: the pinned address when given, else from the
// interfaces: the last of the first four IPv4 addresses whose first octet is
// in 192..223, else in 129..191, else empty.
void NetLocalIP(const char* pinned, char* out, size_t cap);
// The class mask of an address text, "255,255,255,255" when there is none.
const char* NetSubnetMask(const char* ip);
// Fills a with the address of name (dotted or looked up) and port.
bool ResolveHost(const char* name, uint16_t port, sockaddr_in* a);
int64_t NetNowMs();
