// A fake file service on loopback for the session client's tests: it answers
// every request of the service's protocol with our own constants (the
// session constant of the settings), keeps files with their file times,
// deciphers the log-in fields and keeps what was uploaded.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "net/NetTestKit.h"
#include "net/filesvc/HxHttpRequest.h"
#include "util/HxCrypt.h"
#include "util/HxWideText.h"

namespace nettest {

inline std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

inline std::string FormValue(const std::string& body, const std::string& key) {
  for (const auto& [k, v] : SplitForm(body))
    if (k == key) return PercentDecode(v);
  return "<none>";
}

class FakeFileService {
public:
  struct File {
    std::string bytes;
    uint64_t fileTime = 0;
  };

  FakeFileService()
      : m_service([this](const InetTestRequest& r) {
          std::lock_guard<std::mutex> lock(m_lock);
          return Answer(r);
        }) {}

  std::u16string WUrl(const std::string& path = "/svc/main.aspx") const { return m_service.WUrl(path); }
  int Port() const { return m_service.Port(); }
  std::vector<InetTestRequest> Requests() { return m_service.Requests(); }
  // Requests whose form body starts with `what` ("getFileInfo=1", ...).
  int Count(const std::string& what) {
    int n = 0;
    for (const InetTestRequest& r : m_service.Requests()) n += r.body.rfind(what, 0) == 0 ? 1 : 0;
    return n;
  }

  void Put(const std::string& path, const std::string& bytes, uint64_t fileTime = 1000) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_files[path] = {bytes, fileTime};
  }
  void SetLoginReply(const std::string& reply) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_loginReply = reply;
  }
  void SetStatus(const std::string& request, const std::string& status) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_status[request] = status;
  }
  void SetUploadStatus(const std::string& status) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_uploadStatus = status;
  }
  std::string Uploaded() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_uploaded;
  }
  std::u16string SessionKey() const { return HxU16FromAscii(m_sid) + HxSessionConstant(); }
  std::string LoginUser() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_loginUser;
  }
  std::string LoginPassword() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_loginPassword;
  }

private:
  static InetTestReply Reply(std::string body, const std::string& status = "200 OK") {
    InetTestReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }

  std::string Decipher(const std::string& base64) const {
    HxCryptEx crypt;
    const std::u16string key = SessionKey();
    crypt.Init(key.data(), static_cast<int>(key.size() * 2));
    std::string out(base64.size(), '\0');
    const int64_t n = crypt.DecryptFromText(HxU16FromAscii(base64).c_str(), out.data(), static_cast<int64_t>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }

  InetTestReply Answer(const InetTestRequest& r) {
    const std::string& b = r.body;
    const std::string kind = b.substr(0, b.find('&'));
    if (m_status.count(kind)) return Reply("", m_status[kind]);
    if (r.target == "/upload/object") {
      if (!m_uploadStatus.empty()) return Reply("", m_uploadStatus);
      m_uploaded = b;
      return Reply("stored");
    }
    if (kind == "GetSession=1") return Reply(m_sid);
    if (kind.rfind("FilePath=", 0) == 0) {  // a form of the download client
      auto file = m_files.find(FormValue(b, "FilePath"));
      return file == m_files.end() ? Reply("", "404 Not Found") : Reply(file->second.bytes);
    }
    if (kind == "login=1") {
      m_loginUser = Decipher(FormValue(b, "user"));
      m_loginPassword = Decipher(FormValue(b, "passwd"));
      return Reply(m_loginReply);
    }
    if (kind == "uploadFile=1") return Reply("/upload/object");
    if (kind == "alive=1" || kind == "logout=1" || kind == "lockFile=1" || kind == "unlockFile=1") return Reply("");
    const std::string path = FormValue(b, "file");
    auto found = m_files.find(path);
    if (kind == "getFileInfo=1") {
      if (found == m_files.end()) return Reply("", "910 Refused");
      return Reply("<?xml version=\"1.0\"?><File FileTime=\"" + std::to_string(found->second.fileTime) +
                   "\" FileSize=\"" + std::to_string(found->second.bytes.size()) + "\"/>");
    }
    if (kind == "getFileData=1") {
      if (found == m_files.end()) return Reply("", "910 Refused");
      std::string bytes = found->second.bytes;
      if (FormValue(b, "compress") == "1") bytes = Deflate(bytes);
      const std::string crypt = FormValue(b, "crypt");
      if (crypt == "1" || crypt == "2") {
        HxCryptEx c;
        const std::u16string key = SessionKey();
        if (crypt == "1")
          c.Init(key.data(), static_cast<int>(key.size() * 2));
        else
          c.InitScrambler(key.data(), static_cast<int>(key.size() * 2));
        c._Encrypt(bytes.data(), static_cast<int64_t>(bytes.size()), static_cast<int64_t>(bytes.size()));
      }
      return Reply(bytes);
    }
    return Reply("", "400 Bad Request");
  }

  std::mutex m_lock;
  std::map<std::string, File> m_files;
  std::map<std::string, std::string> m_status;
  std::string m_sid = "SID-0123456789";
  std::string m_loginReply = "OK";
  std::string m_loginUser, m_loginPassword, m_uploaded, m_uploadStatus;
  RecordingService m_service;
};

}  // namespace nettest
