// Pictures of "KvtSv1.Auto" on a small project on disk: PNG and JPEG bytes
// checked by libpng and libjpeg, the response's header and body, saved
// pictures' names and files, the scale-bar picture.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "AutoTestKit.h"
#include "platform/com/OleCoerce.h"
#include "server/CKvtSvAuto.h"

using namespace autotest;

namespace {

// Turns the variant's byte array into a string, so pictures can be compared with == and cut with
// substr. A failed conversion marks the test as failed but does not stop it. The variant stays the
// caller's to clear.
std::string BytesOf(const VARIANT& v) {
  std::vector<BYTE> bytes;
  EXPECT_EQ(VariantToBytes(v, bytes), S_OK);
  return std::string(bytes.begin(), bytes.end());
}

// Reads the page's current picture through GetImage without rendering, so a caller needs a
// MakePicture before it. The bytes are copied out before VariantClear frees the array, which is
// why the string can be kept and compared after later renders.
std::string ImageOf(AutoObject& page) {
  VARIANT v = page.Call(u"GetImage");
  EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
  std::string bytes = BytesOf(v);
  VariantClear(&v);
  return bytes;
}

// Fixes the picture size for the tests below. 120 by 90 has the same 4:3 shape as the 1000 by 750
// project, so one pixel is about 8.33 m both ways, and the sizes and scales expected below depend
// on it.
class AutoPictures : public AutoFixtureTest {
protected:
  void Open(AutoObject& page) { AutoFixtureTest::Open(page, 120, 90); }
};

TEST_F(AutoPictures, ProjectValuesComeFromTheFile) {
  AutoObject page;
  Open(page);
  EXPECT_EQ(page.Get(u"NumOfLayer").lVal, 1);
  EXPECT_EQ(page.Get(u"KvtRx1").dblVal, 1000.0);
  EXPECT_EQ(page.Get(u"KvtDy").dblVal, 750.0);
  EXPECT_EQ(page.Get(u"KvtCx").dblVal, 500.0);
  EXPECT_EQ(page.Get(u"KvtCoordType").lVal, 1);
  // 1000 m over 120 px at 96 dpi: 1000 / (120 / 96 x 0.0254).
  EXPECT_NEAR(page.Get(u"ScaleDenomi").dblVal, 1000 / (120 / 96.0 * 0.0254), 1e-6);
  // Setting the scale sizes the view both ways about its centre.
  const double dx = page.Get(u"dx").dblVal, dy = page.Get(u"dy").dblVal;
  const double cx = page.Get(u"cx").dblVal, cy = page.Get(u"cy").dblVal;
  // The two sides must differ, or a swap of width and height would pass the checks below.
  ASSERT_NE(dx, dy);
  page.Put(u"ScaleDenomi", Num(10000));
  // 120 px at 96 dpi is 1.25 inch or 0.03175 m, so at 1:10000 the view is 317.5 m wide. The height
  // must shrink by the same factor, 317.5 / 1000, which takes 750 m to 238.125 m.
  EXPECT_NEAR(page.Get(u"dx").dblVal, 10000 * 120 / 96.0 * 0.0254, 1e-9);
  EXPECT_NEAR(page.Get(u"dy").dblVal, dy * page.Get(u"dx").dblVal / dx, 1e-9);
  EXPECT_EQ(page.Get(u"cx").dblVal, cx);
  EXPECT_EQ(page.Get(u"cy").dblVal, cy);
  EXPECT_NEAR(page.Get(u"ScaleDenomi").dblVal, 10000, 1e-6);
  // With one layer the only index is 0, so setting 1 must not stick and 0 is read back.
  page.Put(u"CurrentLayer", Int(1));
  EXPECT_EQ(page.Get(u"CurrentLayer").lVal, 0);
  page.Put(u"CurrentLayer", Int(0));
  EXPECT_EQ(page.Get(u"CurrentLayer").lVal, 0);
}

TEST_F(AutoPictures, PngPictureDecodesWithItsOptions) {
  AutoObject page;
  Open(page);
  ASSERT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
  const std::string png = ImageOf(page);
  DecodedPicture picture;
  ASSERT_TRUE(DecodePng(png, picture));
  EXPECT_EQ(picture.width, 120);
  EXPECT_EQ(picture.height, 90);
  EXPECT_EQ(picture.bitDepth, 8);
  EXPECT_EQ(picture.colourType, 3);  // 8 bits: a palette picture
  EXPECT_EQ(picture.interlace, 1);   // the default option word 3
  EXPECT_EQ(picture.Pixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(picture.Pixel(119, 89), 0xFFFFFFu);

  // Option word 8: no interlace and the Average filter (type 3) on every row.
  page.Put(u"PngInterlace", Int(0));
  page.Put(u"PngFilterMode", Int(4));
  // 24 bits make three bytes a pixel and colour type 2, where the 8-bit picture above had a
  // palette.
  page.Put(u"bits", Int(24));
  ASSERT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
  const std::string rgb = ImageOf(page);
  ASSERT_TRUE(DecodePng(rgb, picture));
  EXPECT_EQ(picture.colourType, 2);
  EXPECT_EQ(picture.interlace, 0);
  // A 24-bit row is 120 x 3 = 360 bytes after its filter byte. The plain count of 90 rows holds
  // only because interlace was switched off above: an interlaced PNG stores its rows in several
  // passes of differing widths.
  EXPECT_EQ(PngRowFilters(rgb, 120 * 3, 90), std::vector<int>(90, 3));
}

// A render that fails must keep the last good picture, while the project's own values stop
// answering: the layer count drops to 0 as soon as the name points at a missing file.
TEST_F(AutoPictures, UnloadableProjectLeavesTheImage) {
  AutoObject page;
  Open(page);
  ASSERT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
  const std::string before = ImageOf(page);
  page.Put(u"DataFileName", Text(u"missing.kvt"));
  EXPECT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_FALSE);
  EXPECT_EQ(page.Call(u"MakePictureJpeg").boolVal, VARIANT_FALSE);
  EXPECT_EQ(ImageOf(page), before);
  EXPECT_EQ(page.Get(u"NumOfLayer").lVal, 0);
  // The page corrects the name and the next member loads it.
  page.Put(u"DataFileName", Text(u"map.kvt"));
  EXPECT_EQ(page.Get(u"NumOfLayer").lVal, 1);
}

TEST_F(AutoPictures, JpegAlwaysRendersTwentyFourBits) {
  AutoObject page;
  Open(page);
  // Set to 8 on purpose: three channels in the decoded JPEG then show that the member does not
  // follow this property.
  page.Put(u"bits", Int(8));
  page.Put(u"JpegQ", Int(80));
  ASSERT_EQ(page.Call(u"MakePictureJpeg").boolVal, VARIANT_TRUE);
  DecodedPicture picture;
  ASSERT_TRUE(DecodeJpeg(ImageOf(page), picture));
  EXPECT_EQ(picture.channels, 3);
  EXPECT_EQ(picture.width, 120);
  EXPECT_EQ(picture.height, 90);
  // JPEG is lossy, so white may come back slightly off: the lowest byte may be as low as 240
  // instead of 255.
  const uint32_t corner = picture.Pixel(3, 3);
  EXPECT_GE(corner & 0xFF, 0xF0u);  // white, give or take the codec
}

TEST_F(AutoPictures, PutImageWritesHeaderAndBytes) {
  AutoObject page;
  Open(page);
  EXPECT_EQ(page.Call(u"PutImage", {Int(0)}).boolVal, VARIANT_FALSE);  // no page bound
  EXPECT_TRUE(log.Has("Image Put failed "));
  AspBufferResponse* response = page.StartPage();
  ASSERT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
  const std::string png = ImageOf(page);
  // Argument 0 sends the picture bytes alone, 1 puts the HTTP header text in front of them. The
  // response keeps what earlier calls wrote, so the expected body grows from call to call.
  ASSERT_EQ(page.Call(u"PutImage", {Int(0)}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(response->Body(), png);
  EXPECT_EQ(response->FlushCount(), 1);
  ASSERT_EQ(page.Call(u"PutImage", {Int(1)}).boolVal, VARIANT_TRUE);
  const std::string header = "HTTP/1.0 200 Okay\r\nContent-Type: image/png\r\nContent-Length: " +
                             std::to_string(png.size()) + "\r\n\r\n";
  EXPECT_EQ(response->Body(), png + header + png);

  // JPEG bytes go out under the member's type, whatever the bytes are.
  ASSERT_EQ(page.Call(u"MakePictureJpeg").boolVal, VARIANT_TRUE);
  const std::string jpeg = ImageOf(page);
  // Remembers where the body ends now, so that the next check sees only what the following
  // PutImage appends.
  const size_t at = response->Body().size();
  ASSERT_EQ(page.Call(u"PutImage", {Int(1)}).boolVal, VARIANT_TRUE);
  const std::string tail = response->Body().substr(at);
  EXPECT_EQ(tail, "HTTP/1.0 200 Okay\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(jpeg.size()) +
                      "\r\n\r\n" + jpeg);
  DecodedPicture picture;
  EXPECT_TRUE(DecodeJpeg(tail.substr(tail.size() - jpeg.size()), picture));
  ASSERT_EQ(page.Call(u"PutImageJpeg", {Int(1)}).boolVal, VARIANT_TRUE);
  // Searching the whole body is enough here, since the PutImage calls before it wrote only
  // image/png headers.
  EXPECT_NE(response->Body().find("Content-Type: image/jpeg\r\n"), std::string::npos);

  response->FailWrites(true);
  // The call without a page at the top already logged this same text. Without the clear, the last
  // check would pass on that old line.
  log.Clear();
  EXPECT_EQ(page.Call(u"PutImage", {Int(0)}).boolVal, VARIANT_FALSE);
  EXPECT_TRUE(log.Has("Image Put failed "));
}

TEST_F(AutoPictures, PutImageExWritesToAGivenResponse) {
  AutoObject page;
  Open(page);
  ASSERT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
  // The test keeps the reference it got from new until the Release below, because it reads the
  // body and the flush count after the call. StartPage is never called here: the response comes
  // from the argument alone.
  auto* other = new AspBufferResponse;
  VARIANT arg;
  arg.vt = VT_DISPATCH;
  arg.pdispVal = other;
  other->AddRef();  // the argument's own reference
  // The result is read as a number, 1 or 0, unlike PutImage, whose VARIANT_TRUE is -1.
  EXPECT_EQ(page.Call(u"PutImageEx", {arg, Int(0)}).lVal, 1);
  EXPECT_EQ(other->Body(), ImageOf(page));
  EXPECT_EQ(other->FlushCount(), 1);
  other->Release();
  VARIANT none;
  none.vt = VT_DISPATCH;
  none.pdispVal = nullptr;
  EXPECT_EQ(page.Call(u"PutImageEx", {none, Int(0)}).lVal, 0);
  EXPECT_TRUE(log.Has("PutImageEx failed "));
}

// Saves follow each other at once, so the names must differ even within the same second.
TEST_F(AutoPictures, SavedPicturesGetNewNames) {
  const std::string pictures = dir + "/pictures";
  std::filesystem::create_directories(pictures);
  AutoObject page;
  Open(page);
  page.Put(u"TempFolder", Text(U16(pictures).c_str()));
  const std::u16string first = page.Call(u"SavePicturePng").bstrVal;
  const std::u16string second = page.Call(u"SavePicturePng").bstrVal;
  const std::regex form(R"(\d{8}-\d{6}-\d{4}\.png)");
  EXPECT_TRUE(std::regex_match(Utf8(first), form)) << Utf8(first);
  EXPECT_TRUE(std::regex_match(Utf8(second), form)) << Utf8(second);
  EXPECT_NE(first, second);
  for (const std::u16string& name : {first, second}) {
    DecodedPicture picture;
    EXPECT_TRUE(DecodePng(SlurpFile(pictures + "/" + Utf8(name)), picture)) << Utf8(name);
    EXPECT_EQ(picture.width, 120);
    EXPECT_TRUE(log.Has("_SavePicture " + Utf8(name) + " OK "));
  }
  const std::u16string jpeg = page.Call(u"SavePictureJpeg").bstrVal;
  DecodedPicture picture;
  EXPECT_TRUE(DecodeJpeg(SlurpFile(pictures + "/" + Utf8(jpeg)), picture)) << Utf8(jpeg);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(pictures)) files += e.is_regular_file();
  // Two PNG files and one JPEG.
  EXPECT_EQ(files, 3u);  // no reserved file left over
}

// A process killed while it saves pictures leaves no name of a picture that
// is not whole; what it left under its temporary names is removed by the next
// saves into the folder once a minute old, a younger one is left alone.
TEST_F(AutoPictures, KilledWhileSavingLeavesOnlyWholePictures) {
  const std::string pictures = dir + "/killed";
  std::filesystem::create_directories(pictures);
  // The saving runs in a process of its own, so SIGKILL can stop it at an arbitrary point without
  // ending the test run. The child leaves by the kill or by _exit, never by returning, so it does
  // not run the fixture's clean-up on the folder the parent still uses.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AutoObject page;
    Open(page);
    page.Put(u"TempFolder", Text(U16(pictures).c_str()));
    for (int i = 0; i < 100000; ++i) page.Call(u"SavePicturePng");
    ::_exit(0);
  }
  // Killed after some pictures, at a moment the test does not choose.
  const std::regex form(R"(\d{8}-\d{6}-\d{4}\.png)");
  // Counts finished names only; temporary ones do not match the pattern.
  auto count = [&] {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(pictures, ec))
      n += std::regex_match(e.path().filename().string(), form);
    return n;
  };
  // Waits at most 400 x 10 ms, about 4 seconds, for five pictures, then goes on with what is
  // there.
  for (int i = 0; i < 400 && count() < 5; ++i) ::usleep(10000);
  ::usleep(7000);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Shows that the child was still saving when it was killed. The wait before it also matters for
  // the scan below: once the child is reaped, nothing changes the folder any more.
  EXPECT_TRUE(WIFSIGNALED(status));

  std::vector<std::string> temps;
  for (const auto& e : std::filesystem::directory_iterator(pictures)) {
    const std::string name = e.path().filename().string();
    if (std::regex_match(name, form)) {
      DecodedPicture picture;
      EXPECT_TRUE(DecodePng(SlurpFile(e.path().string()), picture)) << name << " is not a whole picture";
    } else {
      // rfind with position 0 tests for a leading dot.
      EXPECT_EQ(name.rfind(".", 0), 0u) << name;  // hidden temporary names only
      temps.push_back(e.path().string());
    }
  }
  // The left-overs made old, and one young temporary file of another save.
  const timespec old[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
  // 120 seconds is twice the minute after which a left-over may go. The list is empty when the
  // kill fell between two saves.
  for (const std::string& t : temps) ASSERT_EQ(::utimensat(AT_FDCWD, t.c_str(), old, 0), 0);
  // Hidden like the left-overs but just written, so its age is what must spare it.
  const std::string young = pictures + "/.kvtsv-pic-young1.png";
  std::ofstream(young) << "being written";

  AutoObject page;
  Open(page);
  page.Put(u"TempFolder", Text(U16(pictures).c_str()));
  EXPECT_NE(page.Call(u"SavePicturePng").bstrVal, u"");
  // The single save above must have removed the old files.
  for (const std::string& t : temps) EXPECT_FALSE(std::filesystem::exists(t)) << t;
  EXPECT_TRUE(std::filesystem::exists(young));
}

TEST_F(AutoPictures, MissingTempFolderGivesAnEmptyName) {
  AutoObject page;
  Open(page);
  page.Put(u"TempFolder", Text(U16(dir + "/no-such-folder").c_str()));
  EXPECT_EQ(page.Call(u"SavePicturePng").bstrVal, u"");
  EXPECT_TRUE(log.Has("_GetNewFileName " + dir + "/no-such-folder NG (No such file or directory)"));
  // The page hears why, for a folder that is not there and for one that is a file.
  std::ofstream(dir + "/a-file") << "x";
  // Both folders fail for different reasons, and the message must carry the system's own wording
  // for each.
  const struct {
    std::string folder, reason;
  } rows[] = {{dir + "/no-such-folder", "No such file or directory"}, {dir + "/a-file", "Not a directory"}};
  for (const auto& r : rows) {
    page.Put(u"TempFolder", Text(U16(r.folder).c_str()));
    EXPECT_EQ(page.Call(u"SavePicturePng").bstrVal, u"");
    VARIANT message = page.Call(u"GetMessage");
    const std::string said = message.vt == VT_BSTR ? Utf8(message.bstrVal) : std::string();
    VariantClear(&message);
    EXPECT_EQ(said, "the picture could not be saved in " + r.folder + ": " + r.reason);
  }
  page.Put(u"TempFolder", Text(u""));
  EXPECT_EQ(page.Call(u"SavePicturePng").bstrVal, u"");
  // None of the saves may create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(dir + "/no-such-folder"));
}

TEST_F(AutoPictures, ScaleBarPicture) {
  AutoObject page;
  Open(page);
  EXPECT_EQ(page.Call(u"PutScaleBar", {Int(1), Int(200), Int(40)}).boolVal, VARIANT_FALSE);  // no page bound
  AspBufferResponse* response = page.StartPage();
  ASSERT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
  const std::string image = ImageOf(page);
  ASSERT_EQ(page.Call(u"PutScaleBar", {Int(1), Int(200), Int(40)}).boolVal, VARIANT_TRUE);
  const std::string body = response->Body();
  const std::string prefix = "HTTP/1.0 200 Okay\r\nContent-Type: image/png\r\nContent-Length: ";
  ASSERT_EQ(body.compare(0, prefix.size(), prefix), 0);
  // The first blank line ends the header. Content-Length is its last field, so the text between
  // the prefix and this point is just the number, and the PNG starts four characters later.
  const size_t end = body.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  const size_t length = std::stoul(body.substr(prefix.size(), end - prefix.size()));
  const std::string png = body.substr(end + 4);
  EXPECT_EQ(png.size(), length);
  DecodedPicture bar;
  ASSERT_TRUE(DecodePng(png, bar));
  EXPECT_EQ(bar.width, 200);
  EXPECT_EQ(bar.height, 40);
  EXPECT_EQ(bar.interlace, 0);
  int dark = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) dark += bar.Pixel(x, y) != 0xFFFFFFu;
  // Over 20 of the 8000 pixels must differ from white, enough to rule out an empty picture without
  // fixing the bar's exact look.
  EXPECT_GT(dark, 20);  // a bar is drawn on white
  EXPECT_EQ(bar.Pixel(0, 0), 0xFFFFFFu);
  // The bar goes straight to the response, so a later GetImage still gives the map.
  EXPECT_EQ(ImageOf(page), image);  // the picture bytes are untouched
  // A width of 0 is refused even with a page bound.
  EXPECT_EQ(page.Call(u"PutScaleBar", {Int(0), Int(0), Int(40)}).boolVal, VARIANT_FALSE);
}

}  // namespace
