// Helpers of the tile tests: a settings file of the test's own, small tile
// pictures made with our encoders, and nginx on loopback serving a folder of
// tiles plus locations that answer 404, 500 and 503.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/JpegCodec.h"
#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "support/ChildProcess.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"
#include "util/HxTestSettings.h"
#include "util/HxWideText.h"

namespace webtest {

inline std::u16string W(const std::string& s) { return HxU16FromUtf8(s); }
inline std::string N(const std::u16string& s) { return HxUtf8FromU16(s); }

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline int CountOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Points the settings at a file of its own (caches in the test's folder,
// short time-outs) for the scope of a test.
class SettingsScope : public HxTestSettingsScope {
public:
  SettingsScope() {
    HxConfWriteString(u"CJBK", u"CacheFolder", Dir().WPath("tiles").c_str());
    HxConfWriteString(u"WMTS", u"CacheFolder", Dir().WPath("wmts").c_str());
  }
};

// A packed DIB (malloc'ed) of w x h x bits; fill(x, y, pixel) writes each pixel.
template <class Fill>
BITMAPINFOHEADER* MakeDib(int w, int h, int bits, int colours, Fill fill) {
  const uint32_t row = DibRowBytes(static_cast<uint64_t>(w) * bits);
  const size_t bytes = 40 + 4 * static_cast<size_t>(colours) + static_cast<size_t>(row) * h;
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, bytes));
  DibInitHeader(dib, w, h, bits, static_cast<uint32_t>(colours));
  auto* palette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dib) + 40);
  BYTE* bitsAt = reinterpret_cast<BYTE*>(palette) + 4 * colours;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) fill(x, y, bitsAt + static_cast<size_t>(h - 1 - y) * row + x * (bits / 8), palette);
  return dib;
}

// A 24-bit tile whose colour depends on the seed.
inline BITMAPINFOHEADER* ColourTile(int seed, int side = 16) {
  return MakeDib(side, side, 24, 0, [&](int x, int y, BYTE* p, RGBQUAD*) {
    p[0] = static_cast<BYTE>(seed * 40 + x);
    p[1] = static_cast<BYTE>(seed * 7 + y);
    p[2] = static_cast<BYTE>(200 - seed);
  });
}

inline bool WritePng(const std::string& path, const BITMAPINFOHEADER* dib, uint32_t trns = 0) {
  return SavePngToFile(W(path).c_str(), dib, nullptr, 0, trns) == RASTER_OK;
}

// A smooth pattern of several wave lengths (10 to 150 pixels) that a shift
// estimate can lock on at any scale in between, as a 24-bit PNG of w x h
// over the box (x as longitude or easting) with its world file beside it
// (the same name with ".pgw").
inline bool WriteTexture(const std::string& png, int w, int h, double x1, double y1, double x2, double y2) {
  auto wave = [](double x, double y) {
    const double k = 2 * std::numbers::pi;
    return 128 + 45 * std::sin(k * x / 37 + 0.3) * std::sin(k * y / 29) + 35 * std::sin(k * (x + 2 * y) / 83) +
           30 * std::cos(k * (3 * x - y) / 151) + 18 * std::sin(k * (x - 3 * y) / 13);
  };
  BITMAPINFOHEADER* dib = MakeDib(w, h, 24, 0, [&](int x, int y, BYTE* p, RGBQUAD*) {
    const double v = wave(x, y), u = wave(y + 17, x + 5);
    p[2] = static_cast<BYTE>(std::clamp(v, 0.0, 255.0));
    p[1] = static_cast<BYTE>(std::clamp(u, 0.0, 255.0));
    p[0] = static_cast<BYTE>(std::clamp(255 - v, 0.0, 255.0));
  });
  const bool ok = WritePng(png, dib);
  std::free(dib);
  const double sx = (x2 - x1) / w, sy = (y2 - y1) / h;
  std::ofstream world(png.substr(0, png.size() - 4) + ".pgw");
  world.precision(17);
  world << sx << "\n0\n0\n" << -sy << "\n" << x1 + sx / 2 << "\n" << y2 - sy / 2 << "\n";
  return ok && world.good();
}

inline bool WriteJpeg(const std::string& path, const BITMAPINFOHEADER* dib) {
  return SaveJpegToFile(W(path).c_str(), dib, nullptr, 90, 0) == RASTER_OK;
}

// A log read again until it has stopped growing for 200 ms (at most five
// seconds): for counts that may be zero, where waiting for a line has
// nothing to wait for. nginx writes a request's line after its answer.
template <class Read>
std::string SettledText(const Read& read) {
  std::string text = read();
  for (int quiet = 0, i = 0; quiet < 10 && i < 250; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string again = read();
    quiet = again == text ? quiet + 1 : 0;
    text = std::move(again);
  }
  return text;
}

// nginx serving `root` on Port(): /e404, /e500 and /e503 answer their status;
// every request is logged ("$status $uri").
class TileNginx {
public:
  TileNginx(const std::filesystem::path& dir, const std::filesystem::path& root) : m_dir(dir) {
    for (const char* sub : {"logs", "body", "proxy", "fastcgi", "uwsgi", "scgi"})
      std::filesystem::create_directories(dir / sub);
    const std::string d = dir.string() + "/";
    const auto start = [&](const std::vector<int>& ports) {
      std::string conf = "daemon off;\nmaster_process off;\npid " + d + "nginx.pid;\nerror_log " + d +
                         "logs/error.log;\nevents { worker_connections 256; }\nhttp {\n"
                         "  types { image/png png; image/jpeg jpg; text/xml xml; }\n  log_format plain '$status $request_uri';\n  access_log " + d +
                         "logs/access.log plain;\n  client_body_temp_path " + d + "body;\n  proxy_temp_path " + d +
                         "proxy;\n  fastcgi_temp_path " + d + "fastcgi;\n  uwsgi_temp_path " + d +
                         "uwsgi;\n  scgi_temp_path " + d + "scgi;\n  sendfile on;\n"
                         "  server {\n    listen 127.0.0.1:" + std::to_string(ports[0]) + ";\n    root " + root.string() +
                         ";\n    location /e404/ { return 404; }\n    location /e500/ { return 500; }\n"
                         "    location /e503/ { return 503; }\n    location /toftp/ { return 302 ftp://127.0.0.1:1/x.png; }\n"
                         "  }\n}\n";
      std::ofstream(dir / "nginx.conf") << conf;
      return std::make_unique<testproc::Child>(
          std::vector<std::string>{"/usr/sbin/nginx", "-p", dir.string(), "-c", (dir / "nginx.conf").string()},
          dir / "nginx.out");
    };
    std::vector<int> ports;
    m_child = testproc::StartOnFreePorts(ports, 1, start, {dir / "nginx.out", dir / "logs/error.log"});
    m_up = m_child != nullptr;
    if (m_up) m_port = ports[0];
  }
  bool Up() const { return m_up; }
  int Port() const { return m_port; }
  std::u16string Url(const std::string& path) const {
    return W("http://127.0.0.1:" + std::to_string(m_port) + "/" + path);
  }
  std::string Log() const { return ReadText(m_dir / "logs/access.log"); }
  // The access log once it holds `expected` lines with the needle, or after
  // five seconds: nginx writes a request's line after its answer has gone,
  // so a client can see the answer first.
  // The log once it has stopped growing (SettledText).
  std::string SettledLog() const {
    return SettledText([this] { return Log(); });
  }

  std::string LogWith(const std::string& needle, int expected) const {
    std::string log = Log();
    for (int i = 0; i < 500 && CountOf(log, needle) < expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      log = Log();
    }
    return log;
  }

private:
  int m_port = 0;
  std::filesystem::path m_dir;
  std::unique_ptr<testproc::Child> m_child;
  bool m_up = false;
};

// A loopback port that takes connections and never answers.
class SilentPort {
public:
  SilentPort() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_fd, 64);
    socklen_t len = sizeof addr;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
  }
  ~SilentPort() { ::close(m_fd); }
  int Port() const { return m_port; }

private:
  int m_fd = -1;
  int m_port = 0;
};

// The value of a query parameter of a request path (as the client wrote it).
inline std::string QueryParam(const std::string& path, const std::string& name) {
  for (size_t at = path.find(name + "="); at != std::string::npos; at = path.find(name + "=", at + 1)) {
    if (at > 0 && path[at - 1] != '?' && path[at - 1] != '&') continue;
    const size_t from = at + name.size() + 1;
    return path.substr(from, path.find('&', from) - from);
  }
  return {};
}

// A loopback HTTP server whose answers the test chooses per request path:
// after a delay, a status and a body. A delay is cut short when the server
// stops; every path asked is kept.
class SlowHttp {
public:
  struct Answer {
    int delayMs = 0;
    int status = 200;
    std::string body;
    std::string type = "image/png";
  };
  explicit SlowHttp(std::function<Answer(const std::string& path)> answer) : m_answer(std::move(answer)) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_fd, 64);
    socklen_t len = sizeof addr;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_accept = std::thread([this] { Accept(); });
  }
  ~SlowHttp() {
    m_stop = true;
    m_accept.join();
    for (std::thread& t : m_served) t.join();
    ::close(m_fd);
  }
  std::u16string Url(const std::string& path) const { return W("http://127.0.0.1:" + std::to_string(m_port) + path); }
  std::vector<std::string> Asked() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_asked;
  }

private:
  void Accept() {
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(m_fd, nullptr, nullptr);
      if (c < 0) continue;
      m_served.emplace_back([this, c] { Serve(c); });
    }
  }
  void Serve(int c) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd p{c, POLLIN, 0};
      if (m_stop) break;
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    const size_t sp = head.find(' '), sp2 = head.find(' ', sp + 1);
    const std::string path = sp == std::string::npos || sp2 == std::string::npos ? "" : head.substr(sp + 1, sp2 - sp - 1);
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_asked.push_back(path);
    }
    const Answer a = m_answer(path);
    for (int waited = 0; waited < a.delayMs && !m_stop; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!m_stop) {
      const std::string out = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Type: " + a.type +
                              "\r\nContent-Length: " + std::to_string(a.body.size()) +
                              "\r\nConnection: close\r\n\r\n" + a.body;
      size_t sent = 0;
      while (sent < out.size()) {
        const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
    }
    ::close(c);
  }
  std::function<Answer(const std::string&)> m_answer;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_accept;
  std::vector<std::thread> m_served;
  mutable std::mutex m_lock;
  std::vector<std::string> m_asked;
};

// The bytes of a PNG of w x h in one colour (through our encoder, by a file in folder).
inline std::string SolidPngBytes(const std::filesystem::path& folder, int w, int h, BYTE r, BYTE g, BYTE b) {
  BITMAPINFOHEADER* dib = MakeDib(w, h, 24, 0, [&](int, int, BYTE* p, RGBQUAD*) {
    p[0] = b;
    p[1] = g;
    p[2] = r;
  });
  static std::atomic<int> serial{0};
  const std::filesystem::path file = folder / ("solid-" + std::to_string(++serial) + ".png");
  WritePng(file.string(), dib);
  std::free(dib);
  return ReadText(file);
}

}  // namespace webtest
