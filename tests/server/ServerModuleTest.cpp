/*
 * Starts and stops the server module against a scratch folder and checks what each start leaves
 * behind: the settings file with its start counter, the day's log, the library log, the font map
 * in use and the loaded PDF driver. The start and stop tests share a fixture that pins the log's
 * clock and points every start at a placeholder module file, so they can name the log file and
 * read its messages back. A table-driven case writes its settings first, starts, checks, stops,
 * and removes its log before the next round. The build number and the registration entries are
 * tested directly, without starting the module.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "ServerTestKit.h"
#include "platform/reg/RegKeyTree.h"
#include "platform/text/TextFace.h"
#include "platform/text/TextTestFont.h"
#include "server/MgrCacheServ.h"
#include "server/ServerModule.h"
#include "server/ServerPdfDriver.h"
#include "server/ServerRegistration.h"
#include "util/HxConf.h"
#include "util/HxLog.h"
#include "support/PinnedZone.h"
#include "support/TestPaths.h"

using servertest::ScopedLog;

namespace {

// A module file in a scratch folder; Start points everything beside it.
class ServerModuleTest : public ::testing::Test {
protected:
  HxTestDir dir;

  void SetUp() override {
    // Plain text is enough here: Start is only told this path and derives the folder and the stem
    // from it.
    dir.Write("KvtSv1.so", "module");
    // With the clock fixed, the day's log has the name that ScopedLog::FileName() gives, whatever
    // day the test runs.
    ServerLogSetClock(&servertest::FixedNow);
  }
  // A failed ASSERT leaves a test with the module still started, so it is stopped here. Stop comes
  // first because it writes its closing line through the log prefix that is cleared next. Prefix,
  // clock and settings target belong to the process and would otherwise leak into the next test.
  void TearDown() override {
    if (ServerModule::IsStarted()) ServerModule::Stop();
    ServerLogSetPrefix(u"");
    ServerLogSetClock(nullptr);
    HxConfSetTarget(nullptr);
  }
  void WriteIni(const std::string& text) { dir.Write("KvtSv1.ini", text); }
  BOOL StartHere() {
    ServerStartOptions options;
    options.modulePath = dir.WPath("KvtSv1.so");
    return ServerModule::Start(options);
  }
  std::vector<std::string> Messages(const std::string& file = ScopedLog::FileName()) const {
    return ScopedLog::MessagesOf(dir.Read(file));
  }
};

std::string DriverPath(const char* name) { return std::string(kTestDriverDir) + "/" + name + ".so"; }


// Fields are shifted as std::tm wants them: January 2006 becomes tm_year 106 and tm_mon 0. The -1
// lets mktime work out daylight saving itself. The result depends on the zone in force, so a
// caller pins the zone first.
time_t LocalTime(int year, int mon, int day, int hour, int min, int sec) {
  std::tm t{};
  t.tm_year = year - 1900, t.tm_mon = mon - 1, t.tm_mday = day;
  t.tm_hour = hour, t.tm_min = min, t.tm_sec = sec;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace

TEST_F(ServerModuleTest, FirstStartWithoutSettingsFile) {
  ASSERT_TRUE(StartHere());
  EXPECT_EQ(ServerLogPrefix(), dir.WPath() + u"/");
  EXPECT_EQ(ServerLogLevel(), 1);
  EXPECT_FALSE(ServerPdfDriver::IsLoaded());
  EXPECT_EQ(ServerModule::GetSysPrintFlag(), 1);
  EXPECT_EQ(ServerModule::ModuleStem(), dir.WPath("KvtSv1"));
  ASSERT_TRUE(dir.Exists("KvtSv1.ini"));
  EXPECT_EQ(HxConfGetInt(u"App", u"Count", 0), 1);
  const std::vector<std::string> messages = Messages();
  ASSERT_GE(messages.size(), 2u);
  const std::string banner = HxUtf8FromU16(ServerModule::Banner());
  // Only the text up to the build number is fixed, because that number comes from the module
  // file's modification time, and SetUp has just written the file.
  EXPECT_EQ(banner.rfind("Ondrivelia TLX-ZR7 Version 7.012 (Build ", 0), 0u) << banner;
  EXPECT_EQ(messages[0], ">>>>>>>>>> " + banner + " x64 (DEBUGLEVEL:1) Start <<<<<<<<<<<<<");
  EXPECT_EQ(messages[1], "MgrCacheServ::InitServ()");

  ServerModule::Stop();
  EXPECT_EQ(Messages().back(), ">>>>>>>>>> Ondrivelia TLX-ZR7 Released <<<<<<<<<<<<<");
  EXPECT_EQ(MgrCacheServ::Started(), nullptr);

  ASSERT_TRUE(StartHere());  // every start counts
  EXPECT_EQ(HxConfGetInt(u"App", u"Count", 0), 2);
}

// Written aside, the start counter is in the file once AwaitStartCount
// returns, and at the latest when the module stops; the other settings
// written meanwhile stay.
TEST_F(ServerModuleTest, TheStartCounterWrittenAsideIsInTheFileBeforeTheAwaitOrTheStopReturns) {
  WriteIni("[App]\nCount=41\n[SvApp]\nDebugLevel=3\n");
  ServerStartOptions options;
  options.modulePath = dir.WPath("KvtSv1.so");
  options.countAside = true;
  ASSERT_TRUE(ServerModule::Start(options));
  // Written while the counter may still be pending. A counter writer that saved an older copy of
  // the settings would lose this key, which is looked for at the end.
  HxConfWriteInt(u"Other", u"Key", 7);
  ServerModule::AwaitStartCount();
  EXPECT_NE(dir.Read("KvtSv1.ini").find("Count=42"), std::string::npos) << dir.Read("KvtSv1.ini");
  EXPECT_EQ(ServerLogLevel(), 3);
  ServerModule::Stop();

  // No await this time, so Stop alone must bring the counter from 42 to 43 in the file.
  ASSERT_TRUE(ServerModule::Start(options));
  ServerModule::Stop();
  const std::string text = dir.Read("KvtSv1.ini");
  EXPECT_NE(text.find("Count=43"), std::string::npos) << text;
  EXPECT_NE(text.find("Key=7"), std::string::npos) << text;
  EXPECT_NE(text.find("DebugLevel=3"), std::string::npos) << text;
  ServerModule::AwaitStartCount();  // nothing left to wait for
}

TEST_F(ServerModuleTest, LogFileSettingAndLevel) {
  struct Case {
    std::string value;
    std::string file;  // where the day's file lands, under the scratch folder
  };
  std::filesystem::create_directories(dir.Path("logs"));
  std::filesystem::create_directories(dir.Path("abs"));
  // The setting is a prefix put straight before the file name, not a folder. A backslash counts as
  // a separator, and a relative value starts at the module's folder. Without a trailing separator,
  // ".../abs" gives ".../absKvtSv1-2026-03-14.log", beside the existing folder "abs" and not in
  // it.
  const Case cases[] = {
      {"logs\\", "logs/" + ScopedLog::FileName()},
      {dir.Path("abs") + "/", "abs/" + ScopedLog::FileName()},
      {dir.Path("abs"), "abs" + ScopedLog::FileName()},  // no separator: part of the name
  };
  for (const Case& c : cases) {
    WriteIni("[SvApp]\r\nLogFile=" + c.value + "\r\nDebugLevel=3\r\n");
    ASSERT_TRUE(StartHere());
    EXPECT_EQ(ServerLogLevel(), 3);
    ServerModule::Stop();
    ASSERT_TRUE(dir.Exists(c.file)) << c.value;
    EXPECT_NE(Messages(c.file).front().find(" x64 (DEBUGLEVEL:3) Start"), std::string::npos) << c.value;
    std::filesystem::remove(dir.Path(c.file));
  }
}

// The library log the engine's components print into is opened at start:
// the module's name with ".log" beside it, or "LibLogFile" relative to the
// module's folder; "LibLogLevel" 0 holds the lines back. Stop closes it.
TEST_F(ServerModuleTest, TheLibraryLogIsOpenedAtStartAndClosedAtStop) {
  std::filesystem::create_directories(dir.Path("logs"));
  const struct {
    std::string ini, file;
    bool written;
  } cases[] = {
      {"[SvApp]\r\n", "KvtSv1.log", true},
      {"[SvApp]\r\nLibLogFile=logs\\engine.log\r\n", "logs/engine.log", true},
      {"[SvApp]\r\nLibLogLevel=0\r\n", "KvtSv1.log", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteIni(c.ini);
    ASSERT_TRUE(StartHere());
    EXPECT_EQ(HxLogPrintA(u"download failed: engine line"), c.written ? TRUE : FALSE);
    ServerModule::Stop();
    EXPECT_FALSE(HxLogPrintA(u"after the stop"));
    // The file is expected at level 0 too: the level holds back lines, not the opening.
    ASSERT_TRUE(dir.Exists(c.file));
    const std::string text = dir.Read(c.file);
    EXPECT_EQ(text.find("download failed: engine line") != std::string::npos, c.written) << text;
    EXPECT_EQ(text.find("after the stop"), std::string::npos);
    std::filesystem::remove(dir.Path(c.file));
  }
  // The last case ran at level 0, so the level is set again for tests that run later in the
  // process.
  HxLogSetLevel(1, 1);
}

// "SvApp" "FontMap" names the map faces are drawn with (relative to the
// module's folder); a map that cannot be read is logged and the default map
// draws; after the module stops the default map draws again.
TEST_F(ServerModuleTest, FontMapSetting) {
  const std::string serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  const std::string sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // Asks which font file Arial resolves to at this moment; an empty string means no face was
  // found.
  const auto arial = [] {
    auto face = TextFace::FromLogFont(TextTestFont(u"Arial", -12));
    return face ? face->File().path : std::string();
  };
  std::filesystem::create_directories(dir.Path("fonts"));
  // A font path inside the map is relative to the map's own folder, and is joined without being
  // tidied, hence "fonts/../fonts/serif.ttf" below.
  dir.Write("fonts/map.txt", "Arial = ../fonts/serif.ttf\n");
  std::filesystem::copy_file(serif, dir.Path("fonts/serif.ttf"));
  // The first line is valid and the second has no "=". One bad line rejects the whole map: Arial
  // stays with the default face and does not become /a.ttf.
  dir.Write("bad.txt", "Arial = /a.ttf\nArial /a.ttf\n");
  struct Case {
    std::string value;
    std::string path;     // Arial's file while started
    std::string message;  // the log line about the map
  };
  const Case cases[] = {
      {"fonts/map.txt", dir.Path("fonts/../fonts/serif.ttf"), "font map \"" + dir.Path("fonts/map.txt") + "\": 1 faces"},
      {dir.Path("bad.txt"), sans,
       "\"" + dir.Path("bad.txt") + "\": font map line 2: has no \"=\" (expected \"Face name = font file\"); the default font map is used"},
      {"missing.txt", sans, "font map \"" + dir.Path("missing.txt") + "\" cannot be read; the default font map is used"},
  };
  for (const Case& c : cases) {
    WriteIni("[SvApp]\r\nFontMap=" + c.value + "\r\n");
    ASSERT_TRUE(StartHere());
    EXPECT_EQ(arial(), c.path) << c.value;
    ServerModule::Stop();
    const std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end()) << c.message;
    EXPECT_EQ(arial(), sans);
    std::filesystem::remove(dir.Path(ScopedLog::FileName()));
  }
}

TEST(ServerBuildNumber, QuarterHoursSince2006InLocalTime) {
  PinnedZone zone("Asia/Tokyo");
  HxTestDir dir;
  dir.Write("m.so", "x");
  struct Case {
    int day, hour, min, sec;
    uint32_t expected;
  };
  // Part quarters are dropped: 00:14:59 still gives 0 and 00:15:00 gives 1. A full day later the
  // count is 24 * 4 = 96.
  const Case cases[] = {{1, 0, 15, 0, 1}, {1, 0, 14, 59, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 96}};
  for (const Case& c : cases) {
    const time_t when = LocalTime(2006, 1, c.day, c.hour, c.min, c.sec);
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.Path("m.so").c_str(), times, 0), 0);
    EXPECT_EQ(ServerBuildNumber(dir.Path("m.so")), c.expected) << c.hour << ":" << c.min << ":" << c.sec;
  }
  EXPECT_EQ(ServerBuildNumber(dir.Path("missing.so")), 0u);
  EXPECT_EQ(HxUtf8FromU16(ServerBannerText({7, 0, 1, 2}, 1)), "Ondrivelia TLX-ZR7 Version 7.012 (Build 1)");
}

TEST_F(ServerModuleTest, PdfDriverLoading) {
  struct Case {
    std::string printer, dll, line;
    bool loaded, initialised;
  };
  // An empty printer name leaves even a good driver unloaded and logs nothing. In the last case
  // the library loads but the printer cannot be initialised, so it counts as loaded while its
  // handle stays null.
  const Case cases[] = {
      {"", DriverPath("test_pdf_driver"), "", false, false},
      {"pdf", DriverPath("test_pdf_driver_noend"), "AMYUNI Printer: DLL loading failed.<2> ", false, false},
      {"pdf", dir.Path("none.so"), "AMYUNI Printer: DLL loading failed. ", false, false},
      {"pdf", DriverPath("test_pdf_driver"), "AMYUNI Printer: pdf initialized. ", true, true},
      {"none", DriverPath("test_pdf_driver"), "AMYUNI Printer: none failed. ", true, false},
  };
  for (const Case& c : cases) {
    WriteIni("[AMYUNI]\r\nPrinterName=" + c.printer + "\r\nDLL=" + c.dll + "\r\n");
    ASSERT_TRUE(StartHere());
    EXPECT_EQ(ServerPdfDriver::IsLoaded(), c.loaded) << c.printer << " " << c.dll;
    EXPECT_EQ(ServerPdfDriver::Handle() != nullptr, c.initialised) << c.printer << " " << c.dll;
    const std::vector<std::string> messages = Messages();
    ASSERT_GE(messages.size(), 2u);
    // The driver's line comes right after the banner, before the cache starts; with no driver line
    // the cache's own line takes that place.
    EXPECT_EQ(messages[1], c.line.empty() ? "MgrCacheServ::InitServ()" : c.line) << c.dll;
    ServerModule::Stop();
    EXPECT_FALSE(ServerPdfDriver::IsLoaded());
    std::filesystem::remove(dir.Path(ScopedLog::FileName()));
  }
}

TEST(ServerRegistration, UnregisterAfterRegisterLeavesNothing) {
  HxTestDir dir;
  RegKeyTree tree(dir.Path("registry.txt"));
  // A value outside the server's own keys, which must survive unregistering.
  tree.SetValue(u"Software\\Other", u"kept", u"1");
  ASSERT_EQ(ServerRegister(tree, u"/opt/kvt/KvtSv1.so"), S_OK);
  const ServerClassInfo& auto1 = ServerClasses().front();
  const std::u16string clsid = std::u16string(u"Software\\Classes\\CLSID\\") + auto1.clsid;
  EXPECT_EQ(tree.GetValue(clsid + u"\\InprocServer32", u""), u"/opt/kvt/KvtSv1.so");
  EXPECT_EQ(tree.GetValue(clsid + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
  EXPECT_EQ(tree.GetValue(clsid + u"\\ProgID", u""), u"KvtSv1.Auto");
  EXPECT_EQ(tree.GetValue(u"Software\\Classes\\KvtSv1.Auto\\CLSID", u""), std::u16string(auto1.clsid));
  const std::u16string typeLib = std::u16string(u"Software\\Classes\\TypeLib\\") + kServerTypeLibId + u"\\7.0";
  EXPECT_EQ(tree.GetValue(typeLib, u""), u"KvtSv1");

  ASSERT_EQ(ServerUnregister(tree), S_OK);
  // A second tree on the same file shows what was really saved, not what the first tree holds in
  // memory.
  RegKeyTree reread(dir.Path("registry.txt"));
  EXPECT_EQ(dir.Read("registry.txt").find("Classes"), std::string::npos) << dir.Read("registry.txt");
  EXPECT_EQ(reread.GetValue(u"Software\\Other", u"kept"), u"1");
}
