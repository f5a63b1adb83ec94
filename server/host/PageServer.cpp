#include "server/host/PageServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/win/WinUtf8.h"
#include "server/host/HttpRequestReader.h"
#include "server/host/PageRun.h"

namespace {

const char* StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

void SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string Head(int status, const std::string& contentType, size_t length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
  head += "Content-Type: " + contentType + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

// A header value from a page keeps no line breaks.
std::string HeaderSafe(const std::string& value) {
  std::string out;
  for (char c : value)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// %XX of a URL path ("+" stays); false for a NUL.
bool DecodePath(const std::string& in, std::string* out) {
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && isxdigit(static_cast<unsigned char>(in[i + 1])) &&
        isxdigit(static_cast<unsigned char>(in[i + 2]))) {
      *out += static_cast<char>(strtol(in.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      *out += in[i];
    }
  }
  return out->find('\0') == std::string::npos;
}

bool ReadWholeFile(const std::string& path, size_t cap, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return out->size() <= cap;
}

}  // namespace

void HostLogLine(const std::string& line) {
  std::string out = "kvtsv: ";
  for (unsigned char c : line) {
    if (c < 0x20 || c == 0x7F) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '\n';
  const ssize_t ignored = write(STDERR_FILENO, out.data(), out.size());
  (void)ignored;
}

PageServer::PageServer(std::string root, HostSettings settings) : m_settings(settings) {
  char real[PATH_MAX];
  m_root = realpath(root.c_str(), real) ? real : root;
}

PageServer::~PageServer() {
  if (m_listen >= 0) close(m_listen);
}

bool PageServer::Listen(const std::string& address, int port, std::string* error) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (port < 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
    return *error = "bad address or port", false;
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_listen, 64) != 0)
    return *error = strerror(errno), false;
  socklen_t len = sizeof addr;
  getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  return true;
}

void PageServer::Run() {
  while (!m_stopping) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_idle.wait(lock, [&] { return m_active < m_settings.maxThreads; });
    }
    const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
      break;
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_active;
    }
    std::thread([this, fd] {
      Serve(fd);
      close(fd);
      std::lock_guard<std::mutex> lock(m_mutex);
      --m_active;
      m_idle.notify_all();
    }).detach();
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  m_idle.wait(lock, [&] { return m_active == 0; });
}

void PageServer::Stop() {
  m_stopping = true;
  if (m_listen >= 0) shutdown(m_listen, SHUT_RDWR);
}

std::string PageServer::ResolvePage(const std::string& path) const {
  std::string decoded;
  if (!DecodePath(path, &decoded)) return "";
  const std::string joined = m_root + "/" + decoded;
  char real[PATH_MAX];
  if (!realpath(joined.c_str(), real)) return "";
  const std::string page = real;
  // The page must lie inside the root, after every link is followed.
  if (page.size() <= m_root.size() + 1 || page.compare(0, m_root.size(), m_root) != 0 || page[m_root.size()] != '/')
    return "";
  struct stat st;
  if (stat(page.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  if (page.size() < 3 || page.compare(page.size() - 3, 3, ".js") != 0) return "";
  return page;
}

void PageServer::Answer(int fd, int status, const std::string& method, const std::string& target,
                        const std::string& message) const {
  std::string line = std::to_string(status) + " " + StatusText(status);
  if (!method.empty()) line += " " + method + " " + target.substr(0, 200);
  HostLogLine(line + (message.empty() ? "" : ": " + message));
  const std::string body = std::string(StatusText(status)) + (message.empty() ? "" : ": " + message) + "\n";
  SendAll(fd, Head(status, "text/plain; charset=utf-8", body.size()) + (method == "HEAD" ? "" : body));
}

void PageServer::Serve(int fd) const {
  timeval tv{m_settings.ioTimeoutMs / 1000, (m_settings.ioTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  HttpRequest req;
  const int code = ReadHttpRequest(fd, m_settings, &req);
  if (code < 0) return;
  if (code > 0) return Answer(fd, code, req.method, req.target, "");
  if (req.method != "GET" && req.method != "POST" && req.method != "HEAD")
    return Answer(fd, 405, req.method, req.target, "");
  const size_t q = req.target.find('?');
  const std::string page = ResolvePage(req.target.substr(0, q));
  std::string script;
  if (page.empty() || !ReadWholeFile(page, m_settings.maxPageBytes, &script))
    return Answer(fd, 404, req.method, req.target, "");

  AspRequest request;
  if (q != std::string::npos) request.SetQueryString(req.target.substr(q + 1));
  const std::string* type = req.Header("Content-Type");
  if (type && strncasecmp(type->c_str(), "application/x-www-form-urlencoded", 33) == 0) request.SetForm(req.body);
  std::string body;
  AspResponse response([&](std::string_view bytes) { body.append(bytes); });
  const std::string name = page.substr(m_root.size() + 1);
  const PageRunResult run = RunPage(script, name, request, response, m_settings.heapLimit);
  if (!run.ok) return Answer(fd, 500, req.method, req.target, run.message);

  if (body.compare(0, 7, "HTTP/1.") == 0) {
    SendAll(fd, body);
  } else {
    const std::string contentType = HeaderSafe(WinUtf8FromU16(response.ContentType()));
    SendAll(fd, Head(200, contentType, body.size()) + (req.method == "HEAD" ? "" : body));
  }
  HostLogLine("200 " + req.method + " " + req.target);
}
