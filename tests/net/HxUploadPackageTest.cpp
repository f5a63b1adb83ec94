// The upload package as the service reads it: the test takes the package
// apart, unscrambles the strings block and inflates the data.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "net/NetTestKit.h"
#include "net/http/HxHttpClient.h"
#include "net/http/HxUploadPackage.h"
#include "util/HxFile.h"
#include "util/HxProgressLog.h"
#include "util/HxScrambler.h"

namespace {

struct Package {
  HxUploadHeader header;
  std::string block;  // unscrambled
  std::string data;
};

Package Open(const std::string& body) {
  Package p;
  EXPECT_GE(body.size(), 304u);
  if (body.size() < 304) return p;
  std::memcpy(&p.header, body.data(), 304);
  p.block = body.substr(304, static_cast<size_t>(p.header.stringsLength));
  HxUnscrambleBuffer(p.block.data(), static_cast<int64_t>(p.block.size()), "ZqsLod4817", 10);
  p.data = body.substr(static_cast<size_t>(p.header.dataOffset));
  return p;
}

std::u16string TextAt(const Package& p, int index) {
  const int32_t length = p.header.pairs[2 * index], offset = p.header.pairs[2 * index + 1];
  if (length == 0) return u"";
  std::u16string text(static_cast<size_t>(length / 2), u'\0');
  std::memcpy(text.data(), p.block.data() + offset, static_cast<size_t>(length));
  return std::u16string(text.c_str());
}

class Upload : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfWriteInt(u"HxHttpRequest", u"AllowHttp", 1);
    theHttpClient.LoadSettings();
  }
  int Send(const std::string& page, const std::string& bytes, uint32_t flags, const char16_t* user,
           const char16_t* password, const char16_t* path = u"a", HxProgress* progress = nullptr) {
    HxFile file(HxFile::typeMemory);
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    int status = -1;
    const int r = theHttpClient.Upload(m_service.WUrl(page).c_str(), user, password, flags, path, nullptr, &file,
                                       progress, &status);
    m_status = status;
    return r;
  }

  nettest::SettingsScope m_settings;
  nettest::RecordingService m_service{[](const InetTestRequest&) { return InetTestReply{}; }};
  int m_status = 0;
};

TEST_F(Upload, HeaderSumAndPages) {
  ASSERT_EQ(Send("/svc/main.asp", "x", 0, u"", u""), 1);
  EXPECT_EQ(m_status, 200);
  ASSERT_EQ(Send("/svc/plain.cgi?q=1", "x", 0, u"user", u"pw"), 1);
  const auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/svc/mainUpload.asp");
  EXPECT_EQ(requests[1].target, "/svc/plain.cgi?q=1");
  const Package first = Open(requests[0].body);
  EXPECT_EQ(first.header.size, 304);
  EXPECT_EQ(first.header.magic, 0x24B19BFu);
  EXPECT_EQ(first.header.version, 1);
  EXPECT_EQ(first.header.sum, 97u);  // "a" and its NUL
  EXPECT_EQ(first.block, std::string("a\0\0\0", 4));
  for (int i = 4; i < 8; ++i) EXPECT_EQ(first.header.pairs[i], 0) << i;  // no user, no password
  EXPECT_EQ(first.header.dataOffset, 304 + 4);
  EXPECT_EQ(first.data, "x");
  const Package second = Open(requests[1].body);
  EXPECT_EQ(TextAt(second, 0), u"a");
  EXPECT_EQ(TextAt(second, 2), u"user");
  EXPECT_EQ(TextAt(second, 3), u"pw");
  EXPECT_EQ(requests[1].body.find(nettest::Utf16Bytes(u"user")), std::string::npos);  // scrambled on the wire
}

TEST_F(Upload, DataIsDeflatedOnlyWhenItShrinks) {
  const std::string plain(50000, 'z');
  ASSERT_EQ(Send("/svc/up", plain, 0x1, u"", u""), 1);
  std::string noise(3000, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  ASSERT_EQ(Send("/svc/up", noise, 0x20, u"", u""), 1);
  const auto requests = m_service.Requests();
  const Package packed = Open(requests[0].body);
  EXPECT_EQ(packed.header.flags & 1u, 1u);
  std::string back(plain.size(), '\0');
  uLongf n = static_cast<uLongf>(back.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &n, reinterpret_cast<const Bytef*>(packed.data.data()),
                       static_cast<uLong>(packed.data.size())),
            Z_OK);
  EXPECT_TRUE(back == plain);
  const Package raw = Open(requests[1].body);
  EXPECT_EQ(raw.header.flags & 1u, 0u);
  EXPECT_TRUE(raw.data == noise);
}

TEST_F(Upload, RefusalsAndProgress) {
  EXPECT_EQ(Send("/svc/up", "x", 0, u"", u"", u""), 0);  // no path
  HxConfWriteInt(u"HxHttpRequest", u"AllowHttp", 0);
  EXPECT_EQ(Send("/svc/up", "x", 0, u"", u""), 0);
  EXPECT_TRUE(m_service.Requests().empty());
  HxConfWriteInt(u"HxHttpRequest", u"AllowHttp", 1);
  HxProgressLog progress;
  ASSERT_EQ(Send("/svc/up", std::string(20000, 'p'), 0, u"", u"", u"a", &progress), 1);
  EXPECT_EQ(progress.steps, (std::vector<std::pair<int, int>>{{8192, 20000}, {16384, 20000}, {20000, 20000}}));
  HxProgressLog stop(1);
  EXPECT_EQ(Send("/svc/up", std::string(20000, 'p'), 0, u"", u"", u"a", &stop), 0);
}

}  // namespace
