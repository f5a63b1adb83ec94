#include "util/HxSysInfo.h"

#include "platform/win/WinTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

OSVERSIONINFOEXW Version(DWORD major, DWORD minor, BYTE product = VER_NT_WORKSTATION, const char16_t* csd = u"") {
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  v.dwMajorVersion = major;
  v.dwMinorVersion = minor;
  v.dwPlatformId = VER_PLATFORM_WIN32_NT;
  v.wProductType = product;
  for (int i = 0; csd[i] && i < 127; ++i) v.szCSDVersion[i] = csd[i];
  return v;
}

// Restores an environment variable when the test ends.
class EnvGuard {
public:
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    had_ = v != nullptr;
    if (had_) value_ = v;
  }
  ~EnvGuard() {
    if (had_) setenv(name_, value_.c_str(), 1);
    else unsetenv(name_);
  }

private:
  const char* name_;
  std::string value_;
  bool had_ = false;
};

}  // namespace

TEST(HxSysInfo, DefaultsBeforeStartUp) {
  HxSysInfo fresh;
  EXPECT_EQ(fresh.processorCount, 1);
  EXPECT_EQ(fresh.generation, 8);
  EXPECT_EQ(fresh.elevated, -1);
  EXPECT_EQ(fresh.shellVersion[0], 5);
  EXPECT_EQ(fresh.shellVersion[1], 0);
  EXPECT_EQ(fresh.versionInfo.dwOSVersionInfoSize, 276u);
}

TEST(HxSysInfo, VersionStepsSetFlagsAndGeneration) {
  HxSysInfo a;
  HxApplyVersion(a, Version(6, 3));
  EXPECT_EQ(a.win7 + a.win8 + a.win81, 3);
  EXPECT_EQ(a.win10, 0);
  EXPECT_EQ(a.generation, 8);
  EXPECT_EQ(a.vista, 1);
  EXPECT_EQ(a.winXP, 0);

  HxSysInfo b;
  HxApplyVersion(b, Version(10, 0));
  EXPECT_EQ(b.vista + b.win7 + b.win8 + b.win81 + b.win10, 5);
  EXPECT_EQ(b.generation, 10);
  EXPECT_EQ(b.workstation, 1);
  EXPECT_EQ(b.nt, 1);
  EXPECT_EQ(b.win9x, 0);

  HxSysInfo s;
  HxApplyVersion(s, Version(6, 1, VER_NT_SERVER));
  EXPECT_EQ(s.win7, 0);
  EXPECT_EQ(s.server7, 1);
  EXPECT_EQ(s.server2008, 1);
  EXPECT_EQ(s.workstation, 0);

  HxSysInfo xp;
  HxApplyVersion(xp, Version(5, 2));
  EXPECT_EQ(xp.winXP + xp.win52, 2);
  EXPECT_EQ(xp.elevated, -1);
}

TEST(HxSysInfo, ServicePackFromTheCsdText) {
  HxSysInfo a;
  HxApplyVersion(a, Version(5, 1, VER_NT_WORKSTATION, u"Service Pack 3"));
  EXPECT_EQ(a.servicePack, 3);
  HxSysInfo b;
  HxApplyVersion(b, Version(5, 1));
  EXPECT_EQ(b.servicePack, 0);
}

TEST(HxSysInfo, StartUpReportsAModernSystemAndRealMemory) {
  HxInitSysInfo();
  const HxSysInfo& info = HxGetSysInfo();
  EXPECT_EQ(info.nt, 1);
  EXPECT_EQ(info.win9x, 0);
  EXPECT_EQ(info.win10, 1);
  EXPECT_EQ(info.generation, 10);
  EXPECT_GE(info.processorCount, 1);
  EXPECT_EQ(HxReadMemoryStatus(), 1);
  EXPECT_GT(HxTotalPhys(), 0u);
  EXPECT_LE(HxAvailPhys(), HxTotalPhys());
  EXPECT_LE(HxMemoryLoad(), 100);
  EXPECT_GT(HxTotalVirtual(), 0u);
  EXPECT_EQ(info.elevated, HxIsElevated());
}

TEST(HxIsJapanese, DecidedFromTheLocaleEnvironment) {
  EnvGuard all("LC_ALL"), messages("LC_MESSAGES"), lang("LANG");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "ja_JP.UTF-8", 1);
  HxSetJapanese(0);
  EXPECT_EQ(HxIsJapanese(), 1);
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(HxIsJapanese(), 1);  // cached
  HxSetJapanese(0);
  EXPECT_EQ(HxIsJapanese(), 0);
  setenv("LC_ALL", "ja_JP", 1);
  HxSetJapanese(0);
  EXPECT_EQ(HxUseJapanese(), 1);
  EXPECT_EQ(HxSetJapanese(-1), -1);
  EXPECT_EQ(HxIsJapanese(), 0);
  HxSetJapanese(0);
}

TEST(HxLastErrorText, TextsInTheInterfaceLanguage) {
  HxSetJapanese(-1);
  EXPECT_EQ(HxLastErrorText(2), u"The system cannot find the file specified.\r\n");
  HxSetJapanese(1);
  EXPECT_EQ(HxLastErrorText(2), u"指定されたファイルが見つかりません。\r\n");
  HxSetJapanese(-1);
  SetLastError(5);
  EXPECT_EQ(HxLastErrorText(0), u"Access is denied.\r\n");
  EXPECT_EQ(HxLastErrorText(999999), u"");
  HxSetJapanese(0);
}

TEST(HxScaleToDpi, ReferenceScreenKeepsValues) {
  int v[] = {10, 97};
  EXPECT_EQ(HxScaleToDpi(v, 2), 1);
  EXPECT_EQ(v[1], 97);
  EXPECT_EQ(HxScaleOneToDpi(12), 12);
  EXPECT_EQ(HxFileVersion(u"/bin/sh", nullptr), 0);
}
