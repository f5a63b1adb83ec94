#include "util/net/HxInternetSession.h"

#include "util/HxConf.h"
#include "util/HxWideText.h"
#include "util/net/HxOpenUrl.h"

namespace {

constexpr char16_t kSessionSection[] = u"InternetSession";

}  // namespace

int InternetSessionSettings(int* accessType, std::u16string* proxyName, std::u16string* proxyBypass, int* flags) {
  if (accessType) *accessType = HxConfGetInt(kSessionSection, u"AccessType", kInetAccessDefault);
  if (proxyName) *proxyName = HxConfGetString(kSessionSection, u"ProxyName", u"");
  if (proxyBypass) *proxyBypass = HxConfGetString(kSessionSection, u"ProxyBypass", u"");
  const int value = HxConfGetInt(kSessionSection, u"Flags", 0);
  if (flags) *flags = value;
  return value;
}

std::string HxNoProxyList(const std::u16string& bypass) {
  std::string list;
  const std::string text = HxUtf8FromU16(bypass);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find_first_of(" ;\t,", pos);
    std::string host = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (host.empty()) continue;
    if (host == "<local>") host = "localhost";
    if (host.rfind("*.", 0) == 0) host.erase(0, 1);
    if (!list.empty()) list += ',';
    list += host;
  }
  return list;
}

void HxApplyInternetSession(InetOptions& options) {
  int access = 0;
  std::u16string name, bypass;
  InternetSessionSettings(&access, &name, &bypass, nullptr);
  if (access == kInetAccessDirect) {
    options.proxyOff = true;
    options.proxy.clear();
  } else if (access == kInetAccessProxy && !name.empty()) {
    options.proxyOff = false;
    options.proxy = HxUtf8FromU16(name);
    options.noProxy = HxNoProxyList(bypass);
  }
}

InetOptions HxInetSessionOptions() {
  InetOptions options = HxInetOptionsFromSettings();
  HxApplyInternetSession(options);
  return options;
}
