// A project file cut short never loads as a smaller project: the world sample
// cut at every 16 KiB boundary either fails with a reason the page can read
// (GetMessage after MakePicture) or, were the cut past its last block, draws
// the same picture as the whole file.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "AutoTestKit.h"
#include "platform/com/OleCoerce.h"

using namespace autotest;

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
  bool made = false;
  std::string picture;
  std::string message;
};

Outcome Render(const std::string& folder) {
  AutoObject page;
  OpenWorldPage(page, folder, 96, 48);
  page.Call(u"SetViewRect", {Num(-180), Num(-90), Num(180), Num(90)});
  Outcome o;
  VARIANT made = page.Call(u"MakePicture");
  o.made = made.vt == VT_BOOL && made.boolVal == VARIANT_TRUE;
  if (o.made) {
    VARIANT image = page.Call(u"GetImage");
    std::vector<BYTE> bytes;
    EXPECT_EQ(VariantToBytes(image, bytes), S_OK);
    VariantClear(&image);
    o.picture.assign(bytes.begin(), bytes.end());
  }
  VARIANT message = page.Call(u"GetMessage");
  if (message.vt == VT_BSTR) o.message = Utf8(message.bstrVal);
  VariantClear(&message);
  return o;
}

}  // namespace

TEST(KvtSvAutoTruncated, EveryCutFailsWithAReasonOrDrawsTheWholeMap) {
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const std::string whole = ReadWhole(std::string(data) + "/../../samples/world/world.kvt");
  ASSERT_GT(whole.size(), 16384u * 4);
  const std::string dir = TempDir("truncated");
  WriteWhole(dir + "/world.kvt", whole);
  const Outcome reference = Render(dir);
  ASSERT_TRUE(reference.made) << reference.message;
  EXPECT_EQ(reference.message, "");
  DecodedPicture decoded;
  ASSERT_TRUE(DecodePng(reference.picture, decoded));

  int refused = 0;
  for (size_t cut = 16384; cut < whole.size(); cut += 16384) {
    SCOPED_TRACE(cut);
    // A folder of its own for each cut: a project cache, when one serves,
    // would otherwise keep serving the whole file loaded before.
    const std::string folder = dir + "/cut-" + std::to_string(cut);
    std::filesystem::create_directories(folder);
    WriteWhole(folder + "/world.kvt", whole.substr(0, cut));
    const Outcome o = Render(folder);
    if (o.made) {
      EXPECT_EQ(o.picture, reference.picture) << "a cut project drew another map";
      continue;
    }
    ++refused;
    EXPECT_NE(o.message.find("no project"), std::string::npos) << o.message;
    // The reason names where the file stops (the first kilobyte holds
    // the object block and the header, read by the older forms' readers).
    EXPECT_NE(o.message.find("file ends at byte " + std::to_string(cut)), std::string::npos) << o.message;
  }
  EXPECT_EQ(refused, static_cast<int>((whole.size() - 1) / 16384));
}

TEST(KvtSvAutoTruncated, AMissingProjectSaysItCannotBeOpened) {
  const std::string dir = TempDir("missing-project");
  LogCapture log;
  const Outcome o = Render(dir);
  // The log line says the same as the page's message.
  EXPECT_TRUE(log.HasPrefix("MakePicture failed: no project ")) << (log.Lines().empty() ? "" : log.Lines().back());
  EXPECT_FALSE(o.made);
  EXPECT_NE(o.message.find("no project "), std::string::npos) << o.message;
  EXPECT_NE(o.message.find("the file cannot be opened (No such file or directory)"), std::string::npos) << o.message;
}
