// Downloads of one large file from nginx on loopback: through HttpReader
// (into a file that keeps nothing, as curl's -o /dev/null), through
// HxHttpClient::Download (into memory up to 256 MiB, straight into its
// temporary reply file when the reply announces more) and with the
// `curl -s -o /dev/null` and `curl -s -o FILE` commands, in one run; and
// look-ups of the download cache among 10,000 cache files, and a 50 MB
// direct TCP exchange with a server thread. KVT_BENCH_MB sets the
// download's size (256 MiB by default).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "net/NetServers.h"
#include "net/filesvc/HxTcpExchange.h"
#include "net/http/HttpReader.h"
#include "net/http/HxCacheFolder.h"
#include "net/http/HxHttpCache.h"
#include "net/http/HxHttpClient.h"
#include "util/HxConf.h"
#include "util/HxFile.h"
#include "util/HxWideText.h"

namespace {

namespace fs = std::filesystem;

// A file that counts what it is given and keeps nothing.
class DiscardFile : public CFile {
public:
  void Write(const void*, unsigned count) override { m_length += count; }
  uint64_t GetLength() const override { return m_length; }
  uint64_t GetPosition() const override { return m_length; }
  uint64_t Seek(int64_t, unsigned) override { return m_length; }
  void SetLength(uint64_t length) override { m_length = length; }

private:
  uint64_t m_length = 0;
};

struct Rig {
  fs::path dir;
  uint64_t bytes = 0;
  std::unique_ptr<nettest::Nginx> nginx;
  std::string url;

  Rig() {
    const char* mb = std::getenv("KVT_BENCH_MB");
    bytes = static_cast<uint64_t>(mb ? std::atoi(mb) : 256) << 20;
    dir = fs::temp_directory_path() / ("kvt-http-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "www");
    {
      std::ofstream out(dir / "www" / "big.bin", std::ios::binary);
      std::string block(1 << 20, '\0');
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + i / 4099);
      for (uint64_t done = 0; done < bytes; done += block.size()) out.write(block.data(), block.size());
    }
    HxConfSetTarget(HxU16FromUtf8((dir / "bench.ini").string()).c_str());
    HxConfWriteInt64(u"Inet", u"MaxDownloadKB", static_cast<int64_t>(bytes >> 10) + 1024);
    HxConfWriteString(u"HxHttpClient", u"CacheDir", HxU16FromUtf8((dir / "cache").string()).c_str());
    nginx = std::make_unique<nettest::Nginx>(dir / "nginx", dir / "www", nullptr, 0);
    url = "http://127.0.0.1:" + std::to_string(nginx->StaticPort()) + "/big.bin";
  }
  ~Rig() {
    nginx.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_HttpReader(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.nginx->Up()) return state.SkipWithError("nginx did not start");
  for (auto _ : state) {
    HttpReader reader(u"bench", nullptr, nullptr);
    reader.m_strUrl = HxU16FromUtf8(rig.url);
    DiscardFile sink;
    if (!reader.Request(&sink, nullptr) || sink.GetLength() != rig.bytes) return state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rig.bytes));
}

void BM_HttpClientDownload(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.nginx->Up()) return state.SkipWithError("nginx did not start");
  theHttpClient.LoadSettings();
  for (auto _ : state) {
    int status = 0;
    std::unique_ptr<CFile> file(theHttpClient.Download(HxU16FromUtf8(rig.url).c_str(), nullptr, nullptr, 0, nullptr,
                                                       nullptr, nullptr, nullptr, &status));
    if (!file || file->GetLength() != rig.bytes) return state.SkipWithError("download failed");
    // Letting the reply go (its file removed) is the caller's, as curl's
    // file is removed outside the timing.
    state.PauseTiming();
    file.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rig.bytes));
}

void BM_CurlCommand(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.nginx->Up()) return state.SkipWithError("nginx did not start");
  for (auto _ : state) {
    if (testproc::Run({"/usr/bin/curl", "-s", "-o", "/dev/null", rig.url}, rig.dir / "curl.out") != 0)
      return state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rig.bytes));
}

// curl writing the download into a file, as a reply beyond what a download
// keeps in memory (256 MiB) goes into its reply file: run with KVT_BENCH_MB
// above 256 to set the file road beside it.
void BM_CurlCommandToFile(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.nginx->Up()) return state.SkipWithError("nginx did not start");
  const fs::path file = rig.dir / "curl.bin";
  for (auto _ : state) {
    if (testproc::Run({"/usr/bin/curl", "-s", "-o", file.string(), rig.url}, rig.dir / "curl.out") != 0)
      return state.SkipWithError("curl failed");
    state.PauseTiming();
    fs::remove(file);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rig.bytes));
}

void BM_CacheLookupAmong10000(benchmark::State& state) {
  Rig& rig = TheRig();
  static const bool filled = [&] {
    HxHttpClient& client = theHttpClient.LoadSettings();
    HxFile content(HxFile::typeMemory);
    content.Write("cached", 6);
    for (int i = 0; i < 10000; ++i) {
      const std::u16string key = u"/maps/f" + HxU16FromAscii(std::to_string(i)) + u".kvt";
      client.StoreCachedFile(u"https://svc/main.aspx", key, &content, nullptr, u"", u"", nullptr);
    }
    return true;
  }();
  (void)filled;
  (void)rig;
  for (auto _ : state) {
    std::string path;
    if (!theHttpClient.FindCachedFile(u"https://svc/main.aspx", u"/maps/f5000.kvt", path))
      return state.SkipWithError("entry not found");
  }
}

bool ReadAll(int fd, void* buffer, size_t n) {
  auto* p = static_cast<char*>(buffer);
  for (size_t done = 0; done < n;) {
    const ssize_t r = ::recv(fd, p + done, n - done, 0);
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// The server's side of one request: acknowledgements, the reply, the chunks.
void ServeOnce(int listenFd, const std::vector<char>& data) {
  const int fd = ::accept(listenFd, nullptr, nullptr);
  if (fd < 0) return;
  char skip[2048], ack[3];
  const char ok[3] = {'O', 'K', 0};
  if (ReadAll(fd, skip, 432) && ::send(fd, ok, 3, MSG_NOSIGNAL) == 3 && ReadAll(fd, skip, 32 + kTcpLongRecord) &&
      ::send(fd, ok, 3, MSG_NOSIGNAL) == 3) {
    struct {
      TcpFileHeader head;
      TcpTransferInfo info;
    } reply;
    const int chunk = 32768;
    reply.head.bodyLength = 536;
    reply.head.chunkSize = chunk;
    reply.info.dataLength = static_cast<int32_t>(data.size());
    reply.info.chunkCount = static_cast<int32_t>((data.size() + chunk - 1) / chunk);
    if (::send(fd, &reply, sizeof reply, MSG_NOSIGNAL) == sizeof reply && ReadAll(fd, ack, 3)) {
      for (size_t done = 0; done < data.size();) {
        const size_t n = std::min<size_t>(chunk, data.size() - done);
        if (::send(fd, data.data() + done, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n) || !ReadAll(fd, ack, 3)) break;
        done += n;
      }
    }
  }
  ::close(fd);
}

void BM_DirectExchange50MB(benchmark::State& state) {
  TheRig();  // the settings (MaxDownloadKB above 50 MB with the default size)
  const std::vector<char> data(50u << 20, 'd');
  const int listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
  ::listen(listenFd, 4);
  const int port = ntohs(a.sin_port);
  std::vector<char16_t> record(kTcpLongRecord / 2, 0);
  for (auto _ : state) {
    std::thread server(ServeOnce, listenFd, std::cref(data));
    std::vector<uint8_t> got;
    const int ok = HxTcpGetFile(u"127.0.0.1", port, got, u"bench", kTcpRequestLong, record.data(), nullptr, nullptr, 0,
                                HxTcpRequestConst());
    server.join();
    if (!ok || got.size() != data.size()) {
      ::close(listenFd);
      return state.SkipWithError("exchange failed");
    }
  }
  ::close(listenFd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

}  // namespace

BENCHMARK(BM_DirectExchange50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HttpReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_HttpClientDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CurlCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CurlCommandToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CacheLookupAmong10000)->Unit(benchmark::kMicrosecond);
