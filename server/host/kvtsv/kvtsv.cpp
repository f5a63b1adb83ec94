// kvtsv, the page host:
//   kvtsv run PAGE.js [name=value ...] [options]   runs a page once, the response on standard output
//   kvtsv serve --root DIR --port N [options]      serves the pages under DIR over HTTP/1.1
// Options: --bind ADDR (127.0.0.1), --threads N, --heap-mb N, --answer-mb N,
// --timeout-ms N, --page-seconds N, --stop-grace-seconds N, --max-body BYTES,
// --max-line BYTES, --max-headers BYTES, --max-header-count N, --max-queue N,
// --max-connections N, --max-per-client N, --max-running-per-client N, --backlog N,
// --drop-abandoned 0|1,
// --stop-abandoned 0|1, --idle-release-ms N, --module-dir DIR
// (where the server module's settings "KvtSv1.ini", its log, "kvt.sym" and
// "GyCode.txt" live; the host's own folder by default). The README's table
// says what each one bounds.
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/WinBlockPool.h"
#include "platform/win/WinUtf8.h"
#include "server/host/PageRun.h"
#include "server/host/PageServer.h"
#include "server/ServerFirstPicture.h"
#include "server/ServerModule.h"
#include "util/HxSideWork.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define KVT_HOST_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KVT_HOST_LEAK_CHECK 1
#endif
#ifdef KVT_HOST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

int Usage() {
  fprintf(stderr,
          "usage: kvtsv run PAGE.js [name=value ...] [--heap-mb N] [--answer-mb N] [--page-seconds N]\n"
          "                         [--module-dir DIR]\n"
          "       kvtsv serve --root DIR --port N [--bind ADDR] [--threads N] [--heap-mb N] [--answer-mb N]\n"
          "                   [--timeout-ms N] [--page-seconds N] [--stop-grace-seconds N]\n"
          "                   [--max-body BYTES] [--max-line BYTES] [--max-headers BYTES] [--max-header-count N]\n"
          "                   [--max-queue N] [--max-connections N] [--max-per-client N] [--max-running-per-client N]\n"
          "                   [--backlog N]\n"
          "                   [--drop-abandoned 0|1] [--stop-abandoned 0|1] [--idle-release-ms N]\n"
          "                   [--module-dir DIR]\n");
  return 2;
}

bool ParseCount(const char* text, long long lo, long long hi, long long* out) {
  char* end = nullptr;
  errno = 0;
  const long long v = strtoll(text, &end, 10);
  if (errno || !end || *end || end == text || v < lo || v > hi) return false;
  *out = v;
  return true;
}

struct Options {
  HostSettings settings;
  std::string root, bind = "127.0.0.1", moduleDir;
  long long port = -1;
  std::vector<std::string> positional;
};

// Reads the options after the command; false on a bad one.
bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      o->positional.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    long long n = 0;
    if (arg == "--root") o->root = value;
    else if (arg == "--module-dir" && *value) o->moduleDir = value;
    else if (arg == "--bind") o->bind = value;
    else if (arg == "--port" && ParseCount(value, 0, 65535, &n)) o->port = n;
    else if (arg == "--threads" && ParseCount(value, 1, 4096, &n)) o->settings.maxThreads = static_cast<int>(n);
    else if (arg == "--heap-mb" && ParseCount(value, 1, 1 << 20, &n)) o->settings.heapLimit = static_cast<size_t>(n) << 20;
    else if (arg == "--answer-mb" && ParseCount(value, 1, 1 << 20, &n)) o->settings.maxAnswer = static_cast<size_t>(n) << 20;
    else if (arg == "--page-seconds" && ParseCount(value, 1, 86400, &n)) o->settings.pageTimeoutMs = static_cast<int>(n * 1000);
    else if (arg == "--stop-grace-seconds" && ParseCount(value, 0, 86400, &n)) o->settings.stopGraceMs = static_cast<int>(n * 1000);
    else if (arg == "--max-header-count" && ParseCount(value, 1, 1 << 20, &n)) o->settings.maxHeaderCount = static_cast<size_t>(n);
    else if (arg == "--max-queue" && ParseCount(value, 1, 1 << 20, &n)) o->settings.maxQueued = static_cast<int>(n);
    else if (arg == "--max-connections" && ParseCount(value, 1, 1 << 20, &n)) o->settings.maxConnections = static_cast<int>(n);
    else if (arg == "--max-per-client" && ParseCount(value, 1, 1 << 20, &n)) o->settings.maxPerClient = static_cast<int>(n);
    else if (arg == "--max-running-per-client" && ParseCount(value, 1, 4096, &n)) o->settings.maxRunningPerClient = static_cast<int>(n);
    else if (arg == "--drop-abandoned" && ParseCount(value, 0, 1, &n)) o->settings.dropAbandoned = n != 0;
    else if (arg == "--stop-abandoned" && ParseCount(value, 0, 1, &n)) o->settings.stopAbandoned = n != 0;
    else if (arg == "--idle-release-ms" && ParseCount(value, 0, 86400000, &n)) o->settings.idleReleaseMs = static_cast<int>(n);
    else if (arg == "--backlog" && ParseCount(value, 0, 1 << 20, &n)) o->settings.listenBacklog = static_cast<int>(n);
    else if (arg == "--timeout-ms" && ParseCount(value, 1, 3600000, &n)) o->settings.ioTimeoutMs = static_cast<int>(n);
    else if (arg == "--max-body" && ParseCount(value, 0, 1LL << 40, &n)) o->settings.maxBody = static_cast<size_t>(n);
    else if (arg == "--max-line" && ParseCount(value, 16, 1 << 24, &n)) o->settings.maxRequestLine = static_cast<size_t>(n);
    else if (arg == "--max-headers" && ParseCount(value, 16, 1 << 24, &n)) o->settings.maxHeaderBytes = static_cast<size_t>(n);
    else return false;
  }
  return true;
}

int RunOnce(const Options& o) {
  if (o.positional.empty()) return Usage();
  const std::string& file = o.positional[0];
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    fprintf(stderr, "kvtsv: cannot read %s\n", file.c_str());
    return 1;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  AspRequest request;
  for (size_t i = 1; i < o.positional.size(); ++i) {
    const std::string& pair = o.positional[i];
    const size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) return Usage();
    request.AddQueryValue(WinU16FromUtf8(pair.substr(0, eq)), WinU16FromUtf8(pair.substr(eq + 1)));
  }
  // The start counter is written while the page runs; no byte of its answer
  // leaves before the counter is on disk.
  AspResponse response([](std::string_view bytes) {
    ServerModule::AwaitStartCount();
    fwrite(bytes.data(), 1, bytes.size(), stdout);
  });
  response.SetLimit(o.settings.maxAnswer);
  const PageRunResult run = RunPage(ss.str(), file, request, response, o.settings.heapLimit, o.settings.pageTimeoutMs);
  fflush(stdout);
  if (!run.ok) {
    fprintf(stderr, "kvtsv: %s: %s\n", file.c_str(), run.message.c_str());
    return 1;
  }
  return ferror(stdout) ? 1 : 0;
}

// The signals a server waits for: SIGINT and SIGTERM stop it, SIGHUP reads
// the settings file again. Blocked in every thread (before the first is
// made), so that only the waiter takes them.
sigset_t ServeSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

int Serve(const Options& o) {
  if (o.root.empty() || o.port < 0 || !o.positional.empty()) return Usage();
  PageServer server(o.root, o.settings);
  // An idle server gives back the memory it keeps between pictures; while
  // busy it keeps the large blocks of each page thread's pictures.
  server.SetIdleRelease([] { ServerModule::ReleaseKeptMemory(); });
  // The start counter is written while the server starts listening and its
  // first pages run; no answer leaves before it is on disk.
  server.SetBeforeAnswer([] { ServerModule::AwaitStartCount(); });
  WinSetPoolDrawers(o.settings.maxThreads);
  // A server shares the encoding of each picture with idle cores (the first
  // picture's included; the helpers start on the side below), as many as
  // its page threads would use: helpers beyond them would only take turns
  // with the page threads on a busy server's cores.
  HxLimitSideHelpers(o.settings.maxThreads);
  HxEnableSideWork();
  std::string error;
  if (!server.Listen(o.bind, static_cast<int>(o.port), &error)) {
    fprintf(stderr, "kvtsv: cannot listen on %s:%lld: %s\n", o.bind.c_str(), o.port, error.c_str());
    return 1;
  }
  // SIGINT and SIGTERM stop the server: no new connections, a grace time
  // for the pages running, then those still running are ended. SIGHUP reads
  // the settings file again.
  sigset_t stopSignals = ServeSignals();
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // What the first picture would set up itself is done on the side while
  // the first request arrives and its page starts (a thread made after the
  // mask, so that the stop signals reach only the waiter).
  std::thread prepare(ServerPrepareFirstPicture);
  std::thread waiter([&] {
    int sig = 0;
    while (sigwait(&stopSignals, &sig) == 0 && sig == SIGHUP) {
      HostLogLine(ServerModule::ReloadSettings() ? "SIGHUP: the settings file was read again"
                                                 : "SIGHUP: the settings file was refused, the settings in use are kept");
    }
    server.Stop();
  });
  HostLogLine("serving " + o.root + " on " + o.bind + ":" + std::to_string(server.Port()));
  server.Run();
  prepare.join();
  if (waiter.joinable()) {
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  }
  return 0;
}

// The server module's file as the host holds it: "KvtSv1.so" in the module
// folder (the host's own folder unless --module-dir names one), where its
// settings, log, symbols and code table live.
std::u16string ModulePath(const Options& o) {
  if (!o.moduleDir.empty()) {
    std::string dir = o.moduleDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // A folder named from where the host was started is held from the root:
    // the module's files (its symbols among them) are opened by full paths.
    if (dir.front() != '/') {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd)) dir = std::string(cwd) + (dir == "." ? "" : "/" + dir);
    }
    return WinU16FromUtf8(dir + "/KvtSv1.so");
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
  const size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
  return WinU16FromUtf8(dir + "/KvtSv1.so");
}

int RunCommand(const std::string& command, const Options& o) {
  // The automation classes ("KvtSv1.Auto") come with the server module.
  ServerStartOptions start;
  start.modulePath = ModulePath(o);
  start.countAside = true;
  // The module starts threads of its own (the cache's idle timer, the start
  // counter's write): they are made with the server's signals blocked.
  if (command == "serve") {
    const sigset_t signals = ServeSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  }
  ServerModule::Start(start);
  int rc = command == "run" ? RunOnce(o) : Serve(o);
  // A page run once has written its answer: what the module and its caches
  // free from here on goes back with the process, so the heap is no longer
  // trimmed after each large block (every block is still freed).
  if (command == "run") mallopt(M_TRIM_THRESHOLD, -1);
  ServerModule::Stop();
  // A page run once has its answer, the log and the start counter written
  // now: what the destructors of the statics and the libraries would still
  // do frees memory that goes back with the process anyway. The checked
  // build's leak check, which would run at the exit, runs here.
  if (command == "run") {
    if (fflush(nullptr) != 0 && rc == 0) rc = 1;
#ifdef KVT_HOST_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    _exit(rc);
  }
  return rc;
}

}  // namespace

// The C library's allocator, fixed for a process of many page threads: a
// block of 4 MiB or more is mapped for itself and unmapped when freed, and
// the free top of each thread's heap above 1 MiB goes back to the system
// when a free leaves it (pictures' blocks from 1 MiB are kept between
// pictures instead, platform/win/WinBlockPool.h). Left to itself the allocator raises both bounds
// after each large free, up to 32 and 64 MiB, and each page thread's heap
// then keeps tens of megabytes after its pictures, which no trim reaches.
void TuneAllocator() {
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 20);
}

int main(int argc, char** argv) {
  TuneAllocator();
  if (argc < 2) return Usage();
  Options o;
  if (!ParseOptions(argc, argv, &o)) return Usage();
  const std::string command = argv[1];
  if (command == "run") WinGrowMainHeap(size_t{64} << 20);
  if (command == "run" || command == "serve") return RunCommand(command, o);
  return Usage();
}
