// Picture contents behind web addresses, fetched from an nginx this test
// starts on a free loopback port with its own configuration: the temporary
// files, the roads by extension, and the downloads that must fail cleanly.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "image/KvtImage.h"
#include "print/KvtPicture.h"
#include "print/KvtPictureWeb.h"
#include "tests/print/PictureTestUtil.h"
#include "tests/support/ChildProcess.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"

namespace {

using namespace picture_test;
namespace fs = std::filesystem;

using testproc::SilentServer;

class PictureWeb : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = HxConfGetTarget();
    tmp_ = dir_.Path("tmp");
    fs::create_directories(tmp_);
    fs::create_directories(dir_.Path("www"));
    // The value is copied before setenv, which may invalidate the pointer. hadTmp_ keeps an unset
    // variable apart from an empty one, so TearDown can restore either.
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    // Downloads then put their temporary files in a folder of this test alone, which is what makes
    // TempIsEmpty meaningful.
    setenv("TMPDIR", tmp_.c_str(), 1);
    // The server listens on a loopback address, which is refused unless AllowPrivate is 1. The cap
    // of 64 KB lies between the small image and the 200 KB body written below.
    WriteSettings("AllowPrivate=1\r\nMaxDownloadKB=64\r\nPaintDownloadSec=3\r\n");
    // The image served as x.png, and a body over the cap.
    auto image = SmallImage(5, 4);
    ASSERT_TRUE(image->Save(dir_.WPath("www/x.png")));
    dir_.Write("www/big.png", std::string(200 * 1024, 'x'));
    const std::string d = dir_.Path("nginx") + "/";
    for (const char* sub : {"", "logs", "body", "proxy", "fastcgi", "uwsgi", "scgi"}) fs::create_directories(d + sub);
    // Takes the ports as an argument and writes the configuration anew on every call, so the file
    // always matches the ports that nginx is started with.
    const auto start = [&](const std::vector<int>& ports) {
      // Without daemon and master process, nginx stays the very process that was started, so
      // ending that child ends the server. The log and temporary paths all lead into the test's
      // directory, so no system folder is written.
      const std::string conf =
          "daemon off;\nmaster_process off;\npid " + d + "nginx.pid;\nerror_log " + d +
          "logs/error.log;\nevents { worker_connections 16; }\nhttp {\n  access_log " + d +
          "logs/access.log;\n  client_body_temp_path " + d + "body;\n  proxy_temp_path " + d +
          "proxy;\n  fastcgi_temp_path " + d + "fastcgi;\n  uwsgi_temp_path " + d + "uwsgi;\n  scgi_temp_path " + d +
          "scgi;\n  server {\n    listen 127.0.0.1:" + std::to_string(ports[0]) + ";\n    root " + dir_.Path("www") +
          ";\n    location = /to-ftp { return 302 ftp://127.0.0.1/x.png; }\n"
          "    location = /to-png { return 302 /x.png; }\n  }\n}\n";
      dir_.Write("nginx/nginx.conf", conf);
      return std::make_unique<testproc::Child>(
          std::vector<std::string>{"/usr/sbin/nginx", "-p", d, "-c", d + "nginx.conf"}, d + "nginx.out");
    };
    std::vector<int> ports;
    nginx_ = testproc::StartOnFreePorts(ports, 1, start, {d + "nginx.out", d + "logs/error.log"});
    ASSERT_TRUE(nginx_) << dir_.Read("nginx/nginx.out");
    port_ = ports[0];
  }
  void TearDown() override {
    // The server stops before its directory is removed.
    nginx_.reset();
    HxConfSetTarget(saved_.c_str());
    if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
    else unsetenv("TMPDIR");
  }
  // Replaces the whole file, so keys from an earlier call are gone. A test that changes one value
  // has to repeat the others it needs, such as AllowPrivate=1.
  void WriteSettings(const std::string& picture) {
    dir_.Write("web.ini", "[Picture]\r\n" + picture);
    HxConfSetTarget(dir_.WPath("web.ini").c_str());
  }
  std::u16string Url(const std::string& path) const {
    return HxU16FromUtf8("http://127.0.0.1:" + std::to_string(port_) + path);
  }
  // An image picture behind the address, as the KML import makes one.
  std::unique_ptr<KvtPicture> WebPicture(const std::u16string& url) {
    auto p = std::make_unique<KvtPicture>();
    // A null image makes the picture an image kind with nothing held, so GetImage has to fetch it
    // from the path.
    p->SetImage(nullptr, kPicReleaseOld);
    p->SetPathName(url);
    p->SetMemFixMode(1);
    return p;
  }
  bool TempIsEmpty() const { return fs::is_empty(tmp_); }

  HxTestDir dir_;
  std::string tmp_;
  std::string oldTmp_;
  bool hadTmp_ = false;
  std::u16string saved_;
  int port_ = 0;
  std::unique_ptr<testproc::Child> nginx_;
};

TEST_F(PictureWeb, PngLoadsAndLeavesNoTemporaryFile) {
  std::unique_ptr<KvtPicture> p = WebPicture(Url("/x.png"));
  KvtImage* image = p->GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 5);
  // The image carries the web address and not the name of the temporary file, which no longer
  // exists.
  EXPECT_EQ(image->GetPathName(), Url("/x.png"));
  EXPECT_TRUE(TempIsEmpty());
  // Released as a cached content and loaded again on the next use.
  p->ReleaseCachedContent();
  EXPECT_EQ(p->GetContent(), nullptr);
  EXPECT_NE(p->GetImage(), nullptr);
}

TEST_F(PictureWeb, AddressesWithoutAPlainExtensionTakeTheSecondRoad) {
  // Counted from the last dot, the first address ends in ".png?a=b", and the second has its last
  // dot in the host, giving ".1:" with port and path. Neither can serve as a file extension, yet
  // both must load.
  for (const char* path : {"/x.png?a=b", "/to-png"}) {
    std::unique_ptr<KvtPicture> p = WebPicture(Url(path));
    ASSERT_NE(p->GetImage(), nullptr) << path;
    EXPECT_TRUE(TempIsEmpty()) << path;
  }
  EXPECT_EQ(KvtPictureSafeExtension(u".png"), u".png");
  for (const char16_t* ext : {u"./../../x", u".png?a=b", u".averyveryverylongext", u".", u".a/b", u".a\\b"})
    EXPECT_EQ(KvtPictureSafeExtension(ext), u"") << HxUtf8FromU16(ext);
}

TEST_F(PictureWeb, RefusedDownloadsFailCleanly) {
  SilentServer silent;
  // The first address redirects away from http, the second exceeds the size cap with 200 KB
  // against 64, and the third names no file on the server.
  const std::u16string urls[] = {Url("/to-ftp"), Url("/big.png"), Url("/missing.png"),
                                 HxU16FromUtf8("http://127.0.0.1:" + std::to_string(silent.Port()) + "/x.png")};
  for (const std::u16string& url : urls) {
    std::unique_ptr<KvtPicture> p = WebPicture(url);
    EXPECT_EQ(p->GetImage(), nullptr) << HxUtf8FromU16(url);
    // Checked after each address, so a partly received body must be removed as well.
    EXPECT_TRUE(TempIsEmpty());
  }
}

TEST_F(PictureWeb, PrivateAddressesNeedTheSetting) {
  // The address is the one that loads in PngLoadsAndLeavesNoTemporaryFile, so only the setting can
  // cause the refusal.
  WriteSettings("AllowPrivate=0\r\n");
  std::unique_ptr<KvtPicture> p = WebPicture(Url("/x.png"));
  EXPECT_EQ(p->GetImage(), nullptr);
}

TEST_F(PictureWeb, SpentPaintBudgetSkipsFurtherPictures) {
  WriteSettings("AllowPrivate=1\r\nPaintDownloadSec=1\r\n");
  SilentServer silent;
  // Never passed to GetImage: it takes effect by existing, and has to live across both loads for
  // them to share one budget of a second.
  KvtPictureWebBudget paint;
  std::unique_ptr<KvtPicture> stalled =
      WebPicture(HxU16FromUtf8("http://127.0.0.1:" + std::to_string(silent.Port()) + "/x.png"));
  EXPECT_EQ(stalled->GetImage(), nullptr);
  // The budget of this paint is spent: a good address is skipped too.
  std::unique_ptr<KvtPicture> later = WebPicture(Url("/x.png"));
  // The stalled picture must come first, as it uses up the time. The server behind this address
  // would answer at once.
  EXPECT_EQ(later->GetImage(), nullptr);
}

}  // namespace
