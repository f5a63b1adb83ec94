// A file service on loopback for the project tests of network-linked projects.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "net/NetTestKit.h"
#include "project/KvtPrjTestKit.h"

namespace prjtest {

// The remote side of a network-linked project: a file service on loopback
// that answers a fetch of a path with the bytes set for it (deflated when the
// form asks for compression).
class NetRemote {
public:
  NetRemote()
      : m_service([this](const InetTestRequest& r) {
          InetTestReply reply;
          std::string path;
          bool compress = false;
          for (const auto& [key, value] : nettest::SplitForm(r.body)) {
            if (key == "FilePath") path = value;
            if (key == "Compress") compress = value == "1";
          }
          std::lock_guard<std::mutex> lock(m_lock);
          const auto it = m_files.find(path);
          if (it == m_files.end()) {
            reply.status = "404 Not Found";
            return reply;
          }
          reply.body = compress ? nettest::Deflate(it->second) : it->second;
          return reply;
        }) {}
  // Serves `bytes` for the URL-encoded path.
  void Put(const std::string& encodedPath, const ImageBytes& bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_files[encodedPath] = std::string(bytes.begin(), bytes.end());
  }
  // A path of this service's own: the session cache is the process's, and
  // a later service may get the port of an earlier one.
  std::u16string Url() const { return m_service.WUrl(m_path); }
  std::vector<InetTestRequest> Requests() { return m_service.Requests(); }

private:
  static std::string NextPath() {
    static std::atomic<int> services{0};
    return "/svc" + std::to_string(++services) + "/main.aspx";
  }
  const std::string m_path = NextPath();
  std::mutex m_lock;
  std::map<std::string, std::string> m_files;
  nettest::RecordingService m_service;
};

}  // namespace prjtest
