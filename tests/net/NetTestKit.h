// Helpers of the network tests: a settings file of the test's own (with the
// "Inet" limits the test needs), a file service on loopback that records the
// requests it gets, form bodies split into pairs, and zlib streams.
#pragma once

#include <zlib.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/inet/InetTestServer.h"
#include "util/HxConf.h"
#include "util/HxFileBase.h"
#include "util/HxTestDir.h"
#include "util/HxTestSettings.h"

namespace nettest {

// Points the settings at a file of its own for the scope of a test; the
// caches stay in the test's folder.
class SettingsScope : public HxTestSettingsScope {
public:
  SettingsScope() {
    HxConfWriteString(u"HxHttpClient", u"CacheDir", Dir().WPath("netcache").c_str());
    HxConfWriteString(u"HxHttpRequest", u"CacheDir", Dir().WPath("netcache").c_str());
  }
};

// A file service on loopback: answers every request through `answer` and
// keeps a copy of each request.
class RecordingService {
public:
  using Answer = std::function<InetTestReply(const InetTestRequest&)>;
  explicit RecordingService(Answer answer)
      : m_answer(std::move(answer)), m_server([this](const InetTestRequest& r) {
          {
            std::lock_guard<std::mutex> lock(m_lock);
            m_requests.push_back(r);
          }
          return m_answer(r);
        }) {}
  std::string Url(const std::string& path) const { return m_server.Url(path); }
  int Port() const { return m_server.Port(); }
  std::u16string WUrl(const std::string& path) const {
    const std::string u = Url(path);
    return std::u16string(u.begin(), u.end());
  }
  std::vector<InetTestRequest> Requests() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
  }

private:
  Answer m_answer;
  std::mutex m_lock;
  std::vector<InetTestRequest> m_requests;
  InetTestServer m_server;
};

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// "a=1&b=2" as its pairs, values left encoded.
inline FormPairs SplitForm(const std::string& body) {
  FormPairs pairs;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find('&', pos);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(pos, end - pos);
    const size_t eq = pair.find('=');
    pairs.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
    pos = end + 1;
  }
  return pairs;
}

// The whole file, read from its start.
inline std::string FileBytes(CFile* file) {
  std::string bytes(static_cast<size_t>(file->GetLength()), '\0');
  file->SeekToBegin();
  if (!bytes.empty()) file->Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// The UTF-16LE bytes of a text, without a terminator.
inline std::string Utf16Bytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

inline std::string Deflate(const std::string& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
            static_cast<uLong>(plain.size()), 9);
  out.resize(size);
  return out;
}

}  // namespace nettest
