// The base of the program's TCP servers: a listening socket, an accept
// thread, one thread per connection and a helper thread that joins finished
// connection threads. Subclasses decide when a request is complete and what
// the reply is; binary requests (the layer server) and text requests (the
// small web server). Every failure is logged through HxLogPrint.
//
// The listening socket binds "SockServer" BindAddress (default 127.0.0.1);
// peers are further restricted by the peer filter (GenericPeerAllowed). The
// accept thread and each connection thread poll their socket and one eventfd,
// the shutdown event; Shutdown signals it, cuts connections that have not
// ended within a second and joins every thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A growable byte block: binary requests and every reply.
using ServerBuffer = std::vector<uint8_t>;

// 1 when a peer at the dotted IPv4 address may connect under the filter:
// 0 any peer; 1 127.0.0.1 or a private network (10/8, 172.16/12,
// 192.168/16); 2 or more 127.0.0.1 only.
int GenericPeerAllowed(int filter, const std::string& address);

// Results of the completeness tests besides 1 (complete) and 0 (wait for more).
constexpr int kRequestRefused = -1;  // over a cap or malformed: the connection is closed

// The largest request a server accumulates and the largest packet a client
// accepts: "SockServer" MaxPacketMB (default 256) in bytes.
int64_t GenericRequestCap();

struct GenericServerStatistics {
  int active = 0;
  int accepted = 0;
  double kbSent = 0;
  double kbReceived = 0;
};

class CGenericServer {
public:
  CGenericServer();
  virtual ~CGenericServer();
  CGenericServer(const CGenericServer&) = delete;
  CGenericServer& operator=(const CGenericServer&) = delete;

  // Listens on the port (0: one the system picks, see GetPort) and starts the
  // accept and helper threads; a client time-out of 0 lets connections stay
  // idle without limit. 1 when both threads are up.
  int Run(int port, int clientTimeoutMs);
  // Stops accepting, ends every connection and joins every thread. 1 when all
  // ended by themselves, 0 when connections had to be cut or the server was
  // not running.
  int Shutdown();
  int IsRunning() const { return m_running ? 1 : 0; }
  // The port listened on while running.
  int GetPort() const { return m_port; }
  void GetStatistics(GenericServerStatistics& out);
  int GetPeerFilter() const { return m_peerFilter; }
  // GenericRequestCap() as read at construction and at each Run.
  int64_t RequestCap() const { return m_requestCap; }
  // Writes "%s %s [%d]" to the log; 0 for a null or empty message.
  virtual int LogEvent(const char16_t* message, const char16_t* where, int code);

protected:
  virtual void OnConnect(const std::string& /*address*/, int /*port*/) {}
  virtual void OnSent(size_t /*bytes*/) {}
  // 1 complete, 0 wait for more, kRequestRefused close the connection.
  virtual int IsBinaryComplete(const ServerBuffer& /*request*/) { return 1; }
  virtual int IsTextComplete(const std::string& /*request*/) { return 1; }
  // Non-zero when `reply` holds the reply to send; keepAlive 1 waits for
  // another request on the connection. 0 closes it without a reply.
  virtual int HandleBinary(const ServerBuffer& /*request*/, ServerBuffer& /*reply*/, int& /*keepAlive*/,
                           const std::string& /*address*/) {
    return 0;
  }
  virtual int HandleText(const std::string& /*request*/, ServerBuffer& /*reply*/, int& /*keepAlive*/,
                         const std::string& /*address*/) {
    return 0;
  }
  // Sends one piece of a reply (at most 200,000 bytes); what send(2) answers.
  virtual long SendPiece(int socket, const uint8_t* bytes, size_t size);

  void SetBinaryMode(int binary) { m_binaryMode = binary; }
  int IsBinaryMode() const { return m_binaryMode; }

private:
  void AcceptThread();
  void HelperThread();
  void ClientThread(int socket, std::string address, int port, uint64_t id);
  void AddClient(int socket, const std::string& address, int port);
  void RemoveClient(int socket, uint64_t id);
  bool ShutdownSignalled() const;
  void JoinFinished();

  int m_listen = -1;
  int m_shutdownEvent = -1;
  std::thread m_accept;
  std::thread m_helper;

  std::mutex m_clientLock;  // thread map and open sockets
  std::map<uint64_t, std::thread> m_threads;
  std::set<int> m_sockets;
  uint64_t m_nextId = 1;
  std::mutex m_finishedLock;
  std::vector<std::thread> m_finished;
  std::mutex m_logLock;

  std::atomic<int> m_accepted{0};
  std::atomic<double> m_kbSent{0};
  std::atomic<double> m_kbReceived{0};

  int m_port = 0;
  int64_t m_requestCap = 0;
  int m_clientTimeout = 0;
  int m_binaryMode = 0;
  int m_peerFilter = 1;
  std::atomic<bool> m_running{false};
};
