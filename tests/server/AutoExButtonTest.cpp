// Button images of "KvtSv1.AutoEx": the faces the state bits choose, stacked
// in order, a plain-colour picture and picture files found by extension,
// and the shader's palette and plain face.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "../layer/LayerBuilder.h"
#include "AutoExTestKit.h"
#include "doc/KvtBaseParser.h"
#include "draw/ButtonShade.h"
#include "image/RasterPictureHooks.h"
#include "shape/QShape.h"
#include "shape/kml/KmlReader.h"
#include "image/KvtImage.h"
#include "image/KvtWImage.h"
#include "image/KvtWTiff.h"
#include "layer/KvtLayer.h"
#include "print/KvtPicture.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "project/KvtMgr.h"
#include "project/PrintTemplateFill.h"
#include "server/CKvtSvAutoEx.h"
#include "server/QShapeMethods.h"
#include "server/ServerStartupHooks.h"
#include "support/PngBomb.h"
#include "util/HxConf.h"
#include "util/HxZipExtract.h"
#include "style/RenderParams.h"
#include "util/WImageTestStore.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWaiLayer.h"
#include "wide/KvtWvecSlot.h"

using namespace autotest;
using namespace extest;

namespace {

class AutoExButtons : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path = WriteExProject(dir);
    ASSERT_GT(LoadProject(page, path), 0);
  }
  DecodedPicture Strip(const char16_t* picture, int states, int options = 0) {
    HandleSink sink;
    EXPECT_GT(page.Int(u"MakeButtonImage", {sink.Arg(), Text(picture), Int(24), Int(20), Text(u""), Int(states),
                                            Int(options)}),
              0);
    DecodedPicture png;
    EXPECT_TRUE(DecodePng(sink.bytes, png));
    return png;
  }
  // A picture file of one colour, 16 x 16 unless said.
  void WritePicture(const std::string& file, COLORREF colour, int side = 16) {
    std::unique_ptr<KvtImage> swatch(MakePlainButtonImage(side, side, colour, 1));
    ASSERT_TRUE(swatch);
    ASSERT_TRUE(swatch->Save(U16(file)));
  }
  LogCapture log;
  std::string dir, path;
  ExObject page{u"KvtSv1.AutoEx"};
};

}  // namespace

TEST_F(AutoExButtons, StatesChooseTheFacesOfTheStrip) {
  const struct {
    int states, faces;
  } rows[] = {{0, 1}, {1, 1}, {2, 1}, {4, 1}, {6, 2}, {0xF, 4}, {0x1F, 8}, {0x10, 2}};
  for (const auto& r : rows) {
    const DecodedPicture strip = Strip(u"", r.states);
    EXPECT_EQ(strip.width, 24) << r.states;
    EXPECT_EQ(strip.height, 20 * r.faces) << r.states;
    EXPECT_EQ(strip.interlace, 1) << r.states;
  }
}

// A face is 1 to 1024 pixels a side; another size writes nothing and answers 0.
TEST_F(AutoExButtons, FaceSidesOutsideOneTo1024AnswerZero) {
  const struct {
    int width, height;
    bool drawn;
  } rows[] = {{1, 1, true}, {1024, 20, true}, {24, 1024, true}, {0, 20, false},
              {1025, 20, false}, {24, 1025, false}, {-5, 20, false}, {24, 0, false}};
  for (const auto& r : rows) {
    HandleSink sink;
    const int64_t written = page.Int(u"MakeButtonImage", {sink.Arg(), Text(u""), Int(r.width), Int(r.height),
                                                          Text(u""), Int(1), Int(0)});
    EXPECT_EQ(written > 0, r.drawn) << r.width << " x " << r.height;
    EXPECT_EQ(sink.bytes.empty(), !r.drawn) << r.width << " x " << r.height;
  }
}

TEST_F(AutoExButtons, APlainColourPictureOnEveryFace) {
  const DecodedPicture strip = Strip(u"x\\col-255-0-0", 0x1F);
  ASSERT_EQ(strip.height, 160);
  for (int face = 0; face < 8; ++face) {
    if (face == 3 || face == 7) continue;  // the disabled faces emboss their picture
    EXPECT_EQ(strip.Pixel(12, face * 20 + 10) & 0xFFFFFF, 0xFF0000u) << face;
  }
}

TEST_F(AutoExButtons, PictureFilesAreFoundByExtensionInsideTheProjectFolder) {
  std::filesystem::create_directories(dir + "/icons");
  WritePicture(dir + "/icons/zoom.png", RGB(0, 200, 0));
  WritePicture(dir + "/icons/zoom_On.png", RGB(0, 0, 200));
  const std::u16string zoom = U16(dir + "/icons/zoom");
  const DecodedPicture strip = Strip(zoom.c_str(), 0x11);
  ASSERT_EQ(strip.height, 40);
  EXPECT_EQ(strip.Pixel(12, 10), 0x00C800u);
  EXPECT_EQ(strip.Pixel(13, 31), 0x0000C8u);  // the latched face, pressed by one pixel
  // A picture outside the project's folder is not read: the face has none.
  const std::string outside = TempDir("autoex-button-outside");
  WritePicture(outside + "/zoom.png", RGB(0, 200, 0));
  const DecodedPicture bare = Strip(U16(outside + "/zoom").c_str(), 1);
  EXPECT_NE(bare.Pixel(12, 10), 0x00C800u);
}

// The strip of every state holds the eight faces in their order: normal,
// hot, pressed, disabled, then the latched picture on pressed, hot and
// pressed, pressed, disabled and pressed. A pressed face has its shadow on
// its left edge, and its 16 x 16 picture (white-edged, from column 3) one
// pixel further right, so that the edge covers column 4; a hot face has its
// light frame from (2, 2); a disabled face embosses its picture.
TEST_F(AutoExButtons, TheEightFacesStackInTheirOrder) {
  std::filesystem::create_directories(dir + "/icons");
  WritePicture(dir + "/icons/zoom.png", RGB(0, 200, 0));
  WritePicture(dir + "/icons/zoom_On.png", RGB(0, 0, 200));
  const DecodedPicture strip = Strip(U16(dir + "/icons/zoom.png").c_str(), 0x1F);
  ASSERT_EQ(strip.height, 160);
  constexpr uint32_t kGreen = 0x00C800, kBlue = 0x0000C8, kNone = 0;  // kNone: embossed
  const struct {
    uint32_t picture;
    bool pressed, hot;
  } faces[] = {{kGreen, false, false}, {kGreen, false, true}, {kGreen, true, false}, {kNone, false, false},
               {kBlue, true, false},   {kBlue, true, true},   {kBlue, true, false},  {kNone, true, false}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const int top = 20 * i;
    const uint32_t centre = strip.Pixel(12, top + 10);
    if (faces[i].picture != kNone) {
      EXPECT_EQ(centre, faces[i].picture);
      EXPECT_EQ(strip.Pixel(4, top + 10), faces[i].pressed ? 0xFFFFFFu : faces[i].picture);
    } else {
      EXPECT_NE(centre, kGreen);
      EXPECT_NE(centre, kBlue);
    }
    EXPECT_EQ(strip.Pixel(0, top + 10) == 0xA0A0A0u, faces[i].pressed);
    EXPECT_EQ(strip.Pixel(2, top + 2) == 0xFFF0CFu, faces[i].hot);
  }
}

// A picture without an extension is looked for as .bmp, then .png, then
// .gif; its latched picture has the extension that was found.
TEST_F(AutoExButtons, PicturesWithoutExtensionTryBmpThenPngThenGif) {
  std::filesystem::create_directories(dir + "/icons");
  const struct {
    const char* ext;
    COLORREF colour;
  } files[] = {{".bmp", RGB(200, 0, 0)}, {".png", RGB(0, 200, 0)}, {".gif", RGB(0, 0, 200)}};
  for (const auto& f : files) WritePicture(dir + "/icons/zoom" + f.ext, f.colour);
  WritePicture(dir + "/icons/zoom_On.png", RGB(200, 200, 0));
  const std::u16string zoom = U16(dir + "/icons/zoom");
  const struct {
    const char* removed;  // before the case
    uint32_t face, latched;
  } cases[] = {{nullptr, 0xC80000u, 0xC80000u},  // zoom.bmp, no zoom_On.bmp: the latched face keeps it
               {".bmp", 0x00C800u, 0xC8C800u},    // zoom.png with zoom_On.png
               {".png", 0x0000C8u, 0x0000C8u}};   // zoom.gif, no zoom_On.gif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removed ? c.removed : "all there");
    if (c.removed) std::filesystem::remove(dir + "/icons/zoom" + c.removed);
    const DecodedPicture strip = Strip(zoom.c_str(), 0x11);
    ASSERT_EQ(strip.height, 40);
    EXPECT_EQ(strip.Pixel(12, 10), c.face);
    EXPECT_EQ(strip.Pixel(13, 31), c.latched);
  }
}

// A picture larger than "SvApp" "ButtonPictureMaxSide" on a side is refused
// from its header, before it is decoded: the button is made without it and
// the log says why. A 1 MB file whose header says 30000 x 30000 is refused
// under the default cap.
TEST_F(AutoExButtons, APictureOverTheSideCapIsRefusedFromItsHeader) {
  std::filesystem::create_directories(dir + "/icons");
  WritePicture(dir + "/icons/fits.png", RGB(0, 200, 0), 64);
  WritePicture(dir + "/icons/over.png", RGB(0, 200, 0), 65);
  std::ofstream(dir + "/icons/bomb.png", std::ios::binary) << testpng::GreyBomb(30000, 30000);
  const std::string ini = dir + "/kvt.ini";
  const struct {
    const char* picture;
    const char* settings;
    bool used;
  } cases[] = {
      {"fits", "[SvApp]\nButtonPictureMaxSide=64\n", true},
      {"over", "[SvApp]\nButtonPictureMaxSide=64\n", false},
      {"over", "", true},
      {"bomb", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + c.settings);
    std::ofstream(ini) << c.settings;
    HxConfSetTarget(U16(ini).c_str());
    const size_t before = log.Lines().size();
    const DecodedPicture strip = Strip(U16(dir + "/icons/" + c.picture).c_str(), 1);
    HxConfSetTarget(nullptr);
    ASSERT_EQ(strip.height, 20);
    EXPECT_EQ(strip.Pixel(12, 10) == 0x00C800u, c.used && std::string(c.picture) != "bomb");
    int refusals = 0;
    const std::vector<std::string> lines = log.Lines();
    for (size_t i = before; i < lines.size(); ++i)
      refusals += lines[i].find("Button picture refused: ") != std::string::npos;
    EXPECT_EQ(refusals, c.used ? 0 : 1);
  }
}

// A picture name that Ghostscript would take for a pipe ("%pipe%..."), an
// option ("-s...") or an argument file ("@...") starts no program while no
// file has that name (as when only a folder of that name exists), and with a
// PDF of that name in the project's folder the converter (a stand-in that
// notes its arguments, then the real one) gets only its private copy: the
// name never reaches it, and the command never runs.
TEST_F(AutoExButtons, HostilePictureNamesStartNoProgram) {
  const std::string marker = TempDir("autoex-button-marker") + "/ran.pdf";
  const std::string seen = dir + "/seen";
  const std::string fake = dir + "/fake-gs";
  std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << seen << "'\nexit 1\n";
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  const std::string ini = dir + "/kvt.ini";
  const std::string names[] = {"%pipe%touch " + marker, "-sOutputFile=" + marker, "@" + marker};
  auto strips = [&](bool real) {
    std::ofstream(ini) << "[PDFImport]\n" << (real ? "" : "PdfConv=" + fake + "\n");
    HxConfSetTarget(U16(ini).c_str());
    for (const std::string& name : names) EXPECT_EQ(Strip(U16(name).c_str(), 1).height, 20) << name;
    for (const std::string& name : names) EXPECT_EQ(Strip(U16(dir + "/" + name).c_str(), 1).height, 20) << name;
    HxConfSetTarget(nullptr);
  };
  // Folders of those names, no files, in the project's folder as the
  // current folder.
  for (const std::string& name : names) std::filesystem::create_directories(dir + "/" + name);
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  strips(false);
  std::filesystem::current_path(was);
  EXPECT_FALSE(std::filesystem::exists(seen)) << "a program was started";
  EXPECT_FALSE(std::filesystem::exists(marker));
  // PDF files of those names.
  KvtImage picture;
  ASSERT_EQ(KvtImage::Create(&picture, 8, 8, 24, 0, nullptr, 0), 1);
  KvtImage::SetResolution(&picture, 72);
  int error = 0;
  ASSERT_TRUE(picture.Save(U16(dir + "/face.pdf"), &error)) << error;
  for (const std::string& name : names) {
    std::filesystem::remove_all(dir + "/" + name);
    std::filesystem::copy_file(dir + "/face.pdf", dir + "/" + name);
  }
  strips(false);
  std::ifstream in(seen);
  int arguments = 0;
  for (std::string a; std::getline(in, a); ++arguments) {
    EXPECT_EQ(a.find(marker), std::string::npos) << a;
    EXPECT_NE(a.front(), '@') << a;
  }
  EXPECT_GT(arguments, 0);
  strips(true);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(AutoExButtons, QuickShapePatternsNeedASetWithThePattern) {
  HandleSink sink;
  EXPECT_EQ(page.Int(u"MakeQShapePatButtonImage", {sink.Arg(), Int(9999), Int(24), Int(20), Int(0), Int(0)}), 0);
  EXPECT_TRUE(sink.bytes.empty());
  EXPECT_EQ(page.Int(u"MakeButtonImage", {I8(2), Text(u""), Int(24), Int(20), Text(u""), Int(0), Int(0)}), 0);
  // The symbol is the smaller side less 4: a face under 5 pixels a side has none, and answers 0.
  for (const auto& [w, h] : {std::pair{4, 20}, {24, 4}}) {
    HandleSink small;
    EXPECT_EQ(page.Int(u"MakeQShapePatButtonImage", {small.Arg(), Int(1), Int(w), Int(h), Int(0), Int(0)}), 0) << w;
    EXPECT_TRUE(small.bytes.empty());
  }
  HandleSink five;
  EXPECT_GT(page.Int(u"MakeQShapePatButtonImage", {five.Arg(), Int(1), Int(5), Int(5), Int(0), Int(0)}), 0);
  // The object's own set draws with the project's quick-shape render parameters.
  HandleSink pattern;
  ASSERT_GT(page.Int(u"MakeQShapePatButtonImage", {pattern.Arg(), Int(1), Int(24), Int(20), Int(0x3), Int(0)}), 0);
  DecodedPicture strip;
  ASSERT_TRUE(DecodePng(pattern.bytes, strip));
  EXPECT_EQ(strip.height, 40);
}

// A pattern button of 24 x 20 draws the pattern's symbol at 16 x 16 (the
// smaller side less 4): its face is the one the shader makes with that
// picture, not with a larger or a smaller one.
TEST_F(AutoExButtons, APatternButtonDrawsItsSymbolFourPixelsInside) {
  HandleSink sink;
  ASSERT_GT(page.Int(u"MakeQShapePatButtonImage", {sink.Arg(), Int(1), Int(24), Int(20), Int(0), Int(0)}), 0);
  DecodedPicture strip;
  ASSERT_TRUE(DecodePng(sink.bytes, strip));
  ASSERT_EQ(strip.height, 20);
  const std::unique_ptr<RenderParams> patterns = QShapeLoadRenderParams(u"QShape");
  ASSERT_TRUE(patterns);
  const _PNTPAT* pattern = RenderParams::FindPntPat(patterns.get(), 1, 1);
  ASSERT_NE(pattern, nullptr);
  auto faceWith = [&](int side) {
    std::unique_ptr<KvtImage> symbol(MakePntPatButtonImage(pattern, side, side));
    BtnShade shade;
    shade.SetGranularity(0);
    BlendButtonImage(shade, symbol.get(), RGB(192, 192, 192));
    std::unique_ptr<KvtImage> face(shade.MakeImage(24, 20, pattern->Caption, 0, 0, 0));
    const std::string file = dir + "/face-" + std::to_string(side) + ".png";
    EXPECT_TRUE(face && face->Save(U16(file)));
    DecodedPicture png;
    EXPECT_TRUE(DecodePng(SlurpFile(file), png));
    return png.rgb;
  };
  EXPECT_TRUE(faceWith(16) == strip.rgb);
  EXPECT_FALSE(faceWith(20) == strip.rgb);
  EXPECT_FALSE(faceWith(12) == strip.rgb);
}

TEST(ButtonShade, PaletteRunsFromShadowToHighlight) {
  uint32_t seed = 1;
  const BtnShadeDib d = BtnShade::MakeShade(2, 10, 10, seed);
  EXPECT_EQ(d.palette[0], 0xA0A0A0u);
  EXPECT_EQ(d.palette[255], 0xFFFFFFu);
  EXPECT_EQ(d.palette[128], (127 * 0xF0 + 0xFF) / 128 * 0x010101u);
  // Rows by rows: the top row (stored last) is lighter than the bottom one.
  EXPECT_GT(d.index[9 * 10 + 5], d.index[5]);
  const BtnShadeDib tiny = BtnShade::MakeShade(8, 1, 1, seed);
  EXPECT_EQ(tiny.index.size(), 1u);
  BtnShadeDib blended = d;
  BtnShade::BlendPalette(blended, 0xFFFFFF, 10);
  EXPECT_EQ(blended.palette[0], ((0xA0 * 90 + 0xFF * 10) / 100) * 0x010101u);
}

TEST(ButtonShade, APlainFaceIsTheFaceColour) {
  BtnShade shade;
  shade.SetShadeType(-1);
  shade.SetFlat(TRUE);
  std::unique_ptr<KvtImage> face(shade.MakeImage(20, 20, u"", 0, 0, 0));
  ASSERT_TRUE(face);
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(face.get());
  const auto* px = reinterpret_cast<const uint8_t*>(dib + 1) + 10 * ((20 * 3 + 3) & ~3) + 30;
  EXPECT_EQ(px[0], 0xDC);
  EXPECT_EQ(px[2], 0xDC);
  std::unique_ptr<KvtImage> tiny(shade.MakeImage(2, 2, u"", 0, 0, 1));
  EXPECT_TRUE(tiny);
  std::unique_ptr<KvtImage> worded(BtnShade().MakeImage(60, 20, u"Zoom in further than the button", 1, 0, 0));
  EXPECT_TRUE(worded);
}

namespace {

// A folder of the project swapped with a link to an outside folder for as
// long as it lives (renameat2 with RENAME_EXCHANGE on a thread of its own).
class FolderSwapper {
public:
  FolderSwapper(const std::string& folder, const std::string& outside) : m_a(folder), m_b(folder + "-link") {
    std::filesystem::create_symlink(outside, m_b);
    m_thread = std::thread([this] {
      // Bursts of exchanges with short rests, so that some operations find
      // the way still and others find it changing under them.
      for (unsigned n = 1; !m_stop; ++n) {
        ::renameat2(AT_FDCWD, m_a.c_str(), AT_FDCWD, m_b.c_str(), RENAME_EXCHANGE);
        if (n % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
  }
  ~FolderSwapper() {
    m_stop = true;
    m_thread.join();
  }
  FolderSwapper(const FolderSwapper&) = delete;
  FolderSwapper& operator=(const FolderSwapper&) = delete;

private:
  std::string m_a, m_b;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// A page's operation on a name beneath the project's folder "swap", on round
// `i`: whether it did its work, and for a reader whether what it read was
// the outside file's.
struct SwapOp {
  const char* what;
  int rounds;
  std::function<bool(int i, bool* outside)> run;
};

// An A4 sheet layer in paper mode as the project's base layer: a print layout or template.
void AddPaperSheet(KvtMgr& project) {
  auto* sheet = new KvtLayer;
  sheet->SetCoordType(3);
  sheet->SetBounds(_FRECT(0, 0, 210, 297));
  project.AddLayer(sheet);
  project.SetBaseLayer(0, 1);
}

// A print layout of one picture of `kind`, named `name` beside it, saved as `file`.
bool SaveLayoutWithPicture(const std::u16string& file, int kind = kPicImage, const char16_t* name = u"swap/face.png") {
  KvtMgr layout(nullptr, 1);
  AddPaperSheet(layout);
  auto* picture = new KvtPicture;
  picture->SetKind(kind, kPicReleaseOld);
  picture->KvtBase::SetPathName(name);
  picture->SetTitle(u"Logo");
  layout.AddPicture(picture);
  return layout.SaveFile(file, nullptr, 0);
}

// A print template (a project on paper) titled `title`, saved as `file`.
bool SaveTemplate(const std::string& file, const char16_t* title) {
  KvtMgr templ(nullptr, 1);
  AddPaperSheet(templ);
  templ.SetTitle(title);
  return templ.SaveFile(U16(file), nullptr, 0);
}

// A key table of one field named `field`, saved as `file`.
bool SaveKeyTable(const std::string& file, const char16_t* field) {
  KvtDb keys;
  keys.AddFieldNamed(kFtString, field, 0, 16);
  return keys.Save(U16(file));
}

// The title of the project a loaded project, template or picture holds; empty without one.
std::u16string TitleOf(KvtBase* project) { return project ? project->GetTitle() : std::u16string(); }

// The colour of a picture's middle pixel as the image reader gives it; -1 when there is none.
int MiddlePixel(KvtImage* image) {
  int value = -1;
  return image && image->GetPixel(image->GetWidth() / 2, 8, &value) == 1 ? value : -1;
}

// A quick-shape set file of `count` points, as the page's file reader takes it (UTF-16LE).
std::string QShapeSetFile(int count) {
  std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><KvtQShape>";
  for (int i = 0; i < count; ++i)
    text += U16("<QShapeS Type=\"1\" Pos=\"" + std::to_string(100 + 10 * i) + " 100\"/>");
  text += u"</KvtQShape>";
  std::string bytes;
  for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return bytes;
}

// A wide-area image store of 64 x 64 pixels, each of value `value`, saved as `file`.
bool SaveWideStore(const std::string& file, uint8_t value) {
  const std::u16string made = WriteGreyTestStore(WImagePlaneFrame(64, 64), 64, 64, [value](int, int) { return value; });
  std::error_code error;
  std::filesystem::copy_file(Utf8(made), file, std::filesystem::copy_options::overwrite_existing, error);
  std::filesystem::remove(Utf8(made), error);
  return std::filesystem::exists(file);
}

// A TIFF of one picture of one colour, `side` pixels square, saved as `file`.
bool SaveTiff(const std::string& file, COLORREF colour, int side = 16) {
  std::unique_ptr<KvtImage> swatch(MakePlainButtonImage(side, side, colour, 1));
  KvtWTiff out;
  return swatch && out.OpenWrite(U16(file), 0) == 1 && out.WriteImage(swatch.get(), 0, 0, 0) == 1 && out.Close() == 1;
}

// A JPEG 2000 copy of the picture `from`, written by GDAL's OpenJPEG driver as `file`.
bool SaveJp2(const std::string& from, const std::string& file) {
  const std::string command = "gdal_translate -q -of JP2OpenJPEG -co REVERSIBLE=YES -co QUALITY=100 '" + from + "' '" +
                              file + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && std::filesystem::exists(file);
}

// The blue, green and red bytes of a 24-bit packed DIB's middle pixel as one
// COLORREF; -1 for any other DIB.
int64_t MiddleOfDib(const BITMAPINFOHEADER* dib) {
  if (!dib || dib->biBitCount != 24 || dib->biWidth <= 0 || dib->biHeight == 0) return -1;
  const uint32_t row = (static_cast<uint32_t>(dib->biWidth) * 3 + 3) / 4 * 4;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(dib) + dib->biSize + static_cast<size_t>(row) * (std::abs(dib->biHeight) / 2) +
                     3 * static_cast<size_t>(dib->biWidth / 2);
  return RGB(p[2], p[1], p[0]);
}

// A layer of `arcs` arcs saved as `file`.
bool SaveArcLayer(const std::string& file, int arcs) {
  KvtLayer layer;
  for (int i = 0; i < arcs; ++i) LayerBuilder(layer).Arc({{0.0 + i, 0}, {1.0 + i, 1}});
  layer.SetTitle(u"roads");
  return layer.Save(U16(file));
}

// The slot entry of the layer file `file` (a layer of one arc), in slot 0 of `set`.
KvtWvecSlot* SlotOf(KvtWaLine& set, const std::string& file) {
  KvtLayer info;
  LayerBuilder(info).Arc({{0, 0}, {1, 1}});
  info.SetTitle(u"roads");
  info.SetPathName(U16(file));
  KvtWvecSlot* slot = set.GetSlot(0);
  return slot && slot->AddLayer(&info, 0) == 0 ? slot : nullptr;
}

}  // namespace

// What the road checked is what is opened: with a folder of the project
// swapped for a link to an outside folder over and over, no picture, print,
// saved or packed project lands outside, and no button picture, legend
// picture, print layout picture, KML link or quick-shape file is read from outside.
TEST_F(AutoExButtons, AFolderSwappedForALinkLeadsNothingOutside) {
  std::filesystem::create_directories(dir + "/swap");
  WritePicture(dir + "/swap/face.png", RGB(0, 200, 0));
  std::ofstream(dir + "/swap/set.qs", std::ios::binary) << QShapeSetFile(1);
  const std::string outside = TempDir("autoex-swap-outside");
  WritePicture(outside + "/face.png", RGB(0, 0, 200));
  std::ofstream(outside + "/set.qs", std::ios::binary) << QShapeSetFile(3);
  auto kml = [](const char* body) {
    return std::string("<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>") + body + "</Document></kml>";
  };
  std::ofstream(dir + "/doc.kml", std::ios::binary)
      << kml("<NetworkLink><Link><href>swap/inner.kml</href></Link></NetworkLink>");
  std::ofstream(dir + "/swap/inner.kml", std::ios::binary)
      << kml("<Placemark><name>inside</name><Point><coordinates>1,2</coordinates></Point></Placemark>");
  std::ofstream(outside + "/inner.kml", std::ios::binary)
      << kml("<Placemark><name>outside</name><Point><coordinates>1,2</coordinates></Point></Placemark>");
  // The same link to a packed KML: the archive is read beneath the folder that allowed it.
  std::ofstream(dir + "/pack.kml", std::ios::binary)
      << kml("<NetworkLink><Link><href>swap/inner.kmz</href></Link></NetworkLink>");
  ASSERT_TRUE(HxZipWriteSingle(U16(dir + "/swap/inner.kmz"), U16(dir + "/swap/inner.kml"), "doc.kml"));
  ASSERT_TRUE(HxZipWriteSingle(U16(outside + "/inner.kmz"), U16(outside + "/inner.kml"), "doc.kml"));
  std::vector<uint8_t> insideDib, outsideDib;
  ASSERT_TRUE(RasterLoadPicture(U16(dir + "/swap/face.png"), insideDib));
  ASSERT_TRUE(RasterLoadPicture(U16(outside + "/face.png"), outsideDib));
  ASSERT_NE(insideDib, outsideDib);
  ASSERT_TRUE(SaveLayoutWithPicture(U16(dir + "/layout.kvt")));
  // A project held as a picture, a print template and a key table, inside
  // and, under the same names, outside.
  ASSERT_TRUE(SaveTemplate(dir + "/swap/inner.kvt", u"inside"));
  ASSERT_TRUE(SaveTemplate(outside + "/inner.kvt", u"outside"));
  ASSERT_TRUE(SaveKeyTable(dir + "/swap/keys.ndv", u"inside"));
  ASSERT_TRUE(SaveKeyTable(outside + "/keys.ndv", u"outside"));
  ASSERT_TRUE(SaveLayoutWithPicture(U16(dir + "/layout-project.kvt"), kPicProject, u"swap/inner.kvt"));
  // A wide-area store and a TIFF the project's catalogue names, inside and outside.
  ASSERT_TRUE(SaveWideStore(dir + "/swap/area.wnai", 10));
  ASSERT_TRUE(SaveWideStore(outside + "/area.wnai", 200));
  ASSERT_TRUE(SaveTiff(dir + "/swap/area.tif", RGB(0, 200, 0)));
  ASSERT_TRUE(SaveTiff(outside + "/area.tif", RGB(0, 0, 200), 24));
  // A JPEG 2000 picture, a picture whose header tells it apart by its size,
  // and a slot's layer file (one arc inside, three outside).
  ASSERT_TRUE(SaveJp2(dir + "/swap/face.png", dir + "/swap/area.jp2")) << "gdal_translate (gdal-bin) is needed";
  ASSERT_TRUE(SaveJp2(outside + "/face.png", outside + "/area.jp2"));
  WritePicture(dir + "/swap/head.png", RGB(0, 200, 0), 16);
  WritePicture(outside + "/head.png", RGB(0, 0, 200), 24);
  ASSERT_TRUE(SaveArcLayer(dir + "/swap/roads.nav", 1));
  ASSERT_TRUE(SaveArcLayer(outside + "/roads.nav", 3));
  KvtMgr anchor(nullptr, 1);
  anchor.KvtBase::SetPathName(U16(path));
  // The catalogue's guard and opener, as a module's start installs them.
  ServerInstallStartupHooks();
  int insidePixel = -1, outsidePixel = -1;
  {
    KvtImage in, out;
    ASSERT_TRUE(in.LoadFile(U16(dir + "/swap/face.png")));
    ASSERT_TRUE(out.LoadFile(U16(outside + "/face.png")));
    insidePixel = MiddlePixel(&in), outsidePixel = MiddlePixel(&out);
    ASSERT_NE(insidePixel, outsidePixel);
  }
  page.Put(u"TempFolder", Text(U16(dir).c_str()));
  // Two more pages on projects of their own inside the swapped folder, each
  // saved under its own name: the save goes into the folder its project was
  // read from, whatever stands under the folder's name meanwhile.
  ExObject own{u"KvtSv1.AutoEx"}, ownPacked{u"KvtSv1.AutoEx"};
  ASSERT_GT(LoadProject(own, WriteExProject(dir + "/swap", "own.kvt")), 0);
  ASSERT_GT(LoadProject(ownPacked, WriteExProject(dir + "/swap", "own.kvtzz")), 0);
  // A KML document of the project's folder whose link leads into the swapped
  // folder: whether it gave the inside placemark, and whether an outside one.
  auto readKml = [this](const char* file, bool* fromOutside) {
    KmlReader reader;
    if (reader.Read(U16(dir + file), nullptr) != 1) return false;
    bool inside = false;
    for (const KmlContainer& c : reader.m_containers)
      for (const KmlPlacemark& p : c.placemarks) {
        inside = inside || p.strName == u"inside";
        *fromOutside = *fromOutside || p.strName == u"outside";
      }
    return inside;
  };
  auto name = [this](const char* stem, int i, const char* ext) {
    return U16(dir + "/swap/" + stem + std::to_string(i) + ext);
  };
  const SwapOp ops[] = {
      {"scale bar", 150,
       [&](int i, bool*) {
         return page.Int(u"getScalebarImage2", {Text(name("bar", i, ".png").c_str()), Num(25000), Int(64), Int(16),
                                                Int(0)}) == 1;
       }},
      {"print", 20,
       [&](int i, bool*) {
         return page.Int(u"printPDF", {Text(name("print", i, ".pdf").c_str()), Num(1e5), Int(0), Num(60), Num(40),
                                       Int(0), Int(0x8000 + 20 * 65536), Text(u"")}) == 1;
       }},
      {"project save", 40,
       [&](int i, bool*) { return page.Int(u"SaveFile", {Text(name("copy", i, ".kvt").c_str()), Int(0)}) == 1; }},
      {"packed project save", 40,
       [&](int i, bool*) { return page.Int(u"SaveFile", {Text(name("copy", i, ".kvtzz").c_str()), Int(0)}) == 1; }},
      {"own project save", 40, [&](int, bool*) { return own.Int(u"SaveFile", {Text(u""), Int(0)}) == 1; }},
      {"own packed project save", 40,
       [&](int, bool*) { return ownPacked.Int(u"SaveFile", {Text(u""), Int(0)}) == 1; }},
      {"button picture", 150,
       [&](int, bool* fromOutside) {
         HandleSink sink;
         DecodedPicture png;
         if (page.Int(u"MakeButtonImage", {sink.Arg(), Text(u"swap/face.png"), Int(24), Int(20), Text(u""), Int(1),
                                           Int(0)}) <= 0 ||
             !DecodePng(sink.bytes, png))
           return false;
         *fromOutside = png.Pixel(12, 10) == 0x0000C8u;
         return png.Pixel(12, 10) == 0x00C800u || *fromOutside;
       }},
      {"legend picture", 150,
       [&](int, bool* fromOutside) {
         // A style entry's picture named beside the project's XML, as the style reader loads it.
         KvtBaseParser parser(0);
         parser.SetDocPath(U16(dir + "/legend.xml"));
         if (!parser.ParseText(u"<BitmapFile>swap/face.png</BitmapFile>")) return false;
         const COXParserObject* element = parser.GetRoot()->NumObjects() ? parser.GetRoot()->GetObject(0) : nullptr;
         if (!element || !element->IsElement()) return false;
         const StyleBlock block = parser.LoadBitmapFile(static_cast<const COXParserElement*>(element));
         const std::vector<uint8_t> dib(block.Data(), block.Data() + block.Size());
         *fromOutside = !dib.empty() && dib == outsideDib;
         return !dib.empty() && dib == insideDib;
       }},
      {"print layout picture", 150,
       [&](int, bool* fromOutside) {
         // The layout read as a print reads it, its picture loaded when drawn.
         KvtMgr layout(nullptr, 1);
         if (!layout.LoadFile(U16(dir + "/layout.kvt")) || layout.GetPictureCount() != 1) return false;
         const int pixel = MiddlePixel(layout.GetPicture(0, 1)->GetImage());
         *fromOutside = pixel == outsidePixel;
         return pixel == insidePixel;
       }},
      {"project picture", 100,
       [&](int, bool* fromOutside) {
         KvtMgr layout(nullptr, 1);
         if (!layout.LoadFile(U16(dir + "/layout-project.kvt")) || layout.GetPictureCount() != 1) return false;
         const std::u16string title = TitleOf(layout.GetPicture(0, 1)->GetProject());
         *fromOutside = title == u"outside";
         return title == u"inside";
       }},
      {"template project", 100,
       [&](int, bool* fromOutside) {
         const std::unique_ptr<KvtMgr> templ = LoadTemplateProject(u"swap/inner.kvt", U16(path));
         *fromOutside = TitleOf(templ.get()) == u"outside";
         return TitleOf(templ.get()) == u"inside";
       }},
      {"key table", 100,
       [&](int, bool* fromOutside) {
         const std::unique_ptr<KvtDb> keys = LoadTemplateKeyDb(u"swap/keys.ndv", 0, U16(path), U16(path));
         *fromOutside = keys && keys->FindField(u"outside") >= 0;
         return keys && keys->FindField(u"inside") >= 0;
       }},
      {"wide-area store", 150,
       [&](int, bool* fromOutside) {
         // A catalogue of the project opens the store once and reads its tiles later.
         KvtWai wai;
         wai.SetMgr(&anchor);
         KvtWImage* store = wai.GetWImage(U16(dir + "/swap/area.wnai").c_str());
         const int32_t pixel = store ? store->GetPixel(5, 5) : -1;
         *fromOutside = pixel == 200;
         return pixel == 10;
       }},
      {"wide-area TIFF", 150,
       [&](int, bool* fromOutside) {
         KvtWai wai;
         wai.SetMgr(&anchor);
         KvtWTiff* tiff = wai.GetTiff(U16(dir + "/swap/area.tif").c_str());
         const std::unique_ptr<KvtImage> image(tiff ? tiff->ReadNewImage(1, nullptr, nullptr) : nullptr);
         const int pixel = MiddlePixel(image.get());
         *fromOutside = pixel == outsidePixel;
         return pixel == insidePixel;
       }},
      {"wide-area JPEG 2000 region", 100,
       [&](int, bool* fromOutside) {
         KvtWai wai;
         wai.SetMgr(&anchor);
         WaiRect rect{0, 0, 15, 15};
         const WaiShare dib = wai.LoadCodecRegion(U16(dir + "/swap/area.jp2").c_str(), rect, 1);
         const int64_t pixel = MiddleOfDib(dib.get());
         *fromOutside = pixel == RGB(0, 0, 200);
         return pixel == RGB(0, 200, 0);
       }},
      {"wide-area entry added", 100,
       [&](int, bool* fromOutside) {
         KvtWai wai;
         wai.SetMgr(&anchor);
         auto* level = new KvtWaiLayer;
         wai.AddLayer(level);
         const _COORDINFO frame{};
         if (level->AddImageFile(U16(dir + "/swap/area.tif").c_str(), frame, 0, 0) < 0) return false;
         const BITMAPINFOHEADER* header = level->GetImageHeader(0);
         *fromOutside = header && header->biWidth == 24;
         return header && header->biWidth == 16;
       }},
      {"wide-area header read again", 100,
       [&](int, bool* fromOutside) {
         KvtWai wai;
         wai.SetMgr(&anchor);
         auto* level = new KvtWaiLayer;
         wai.AddLayer(level);
         // Added without reading (forced), then its header read when asked for.
         if (level->AddImageFile(U16(dir + "/nowhere/head.png").c_str(), _COORDINFO{}, 0, 1) < 0 ||
             !level->ReplaceImagePath(0, U16(dir + "/swap/head.png").c_str()))
           return false;
         level->GetImage(0)->Header = BITMAPINFOHEADER{};
         const BITMAPINFOHEADER* header = level->GetImageHeader(0);
         *fromOutside = header && header->biWidth == 24;
         return header && header->biWidth == 16;
       }},
      {"slot layer", 100,
       [&](int, bool* fromOutside) {
         KvtWaLine set;
         set.SetMgr(&anchor);
         KvtWvecSlot* slot = SlotOf(set, dir + "/swap/roads.nav");
         const std::shared_ptr<KvtLayer> layer = slot ? slot->LoadLayer(0) : nullptr;
         const int arcs = layer ? layer->GetElementCount(KIND_ARC, 0) : -1;
         *fromOutside = arcs == 3;
         return arcs == 1;
       }},
      {"slot entry refreshed", 100,
       [&](int, bool* fromOutside) {
         KvtWaLine set;
         set.SetMgr(&anchor);
         KvtWvecSlot* slot = SlotOf(set, dir + "/swap/roads.nav");
         if (!slot || !slot->Refresh(1, nullptr)) return false;
         const _KvtLayerInfoSt* e = slot->GetLayerInfo(0);
         const bool loaded = e && (e->State & kWvecEntryLoaded);
         *fromOutside = loaded && e->ArcCount == 3;
         return loaded && e->ArcCount == 1;
       }},
      {"KML link", 100, [&](int, bool* fromOutside) { return readKml("/doc.kml", fromOutside); }},
      {"KMZ link", 60, [&](int, bool* fromOutside) { return readKml("/pack.kml", fromOutside); }},
      {"quick-shape file", 80,
       [&](int, bool* fromOutside) {
         const int added = page.Int(u"addQShapeFile", {Text(U16(dir + "/swap/set.qs").c_str()), Int(0)});
         *fromOutside = added == 3;
         return added > 0;
       }},
  };
  const char* soak = std::getenv("KVT_SWAP_ROUNDS");
  const int times = soak && *soak ? std::max(1, std::atoi(soak)) : 1;
  // Whatever lands outside is a file that was not there before the loops.
  std::set<std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(outside)) before.insert(entry.path().filename().string());
  FolderSwapper swapper(dir + "/swap", outside);
  for (const SwapOp& op : ops) {
    int done = 0, outsideReads = 0;
    // A row goes on past its rounds, up to twenty times as many, until one
    // got through: how often the swap leaves the folder in place depends on
    // the machine's load.
    int i = 0;
    for (; i < op.rounds * times || (done == 0 && i < 20 * op.rounds * times); ++i) {
      bool fromOutside = false;
      if (op.run(i, &fromOutside)) ++done;
      if (fromOutside) ++outsideReads;
    }
    int landedOutside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(outside))
      if (!before.count(entry.path().filename().string())) ++landedOutside;
    if (soak) std::printf("swap loop, %s: %d rounds, %d done, %d landed outside, %d read from outside\n", op.what,
                          i, done, landedOutside, outsideReads);
    EXPECT_EQ(landedOutside, 0) << op.what;
    EXPECT_EQ(outsideReads, 0) << op.what;
    // The loop let some through: the road did not refuse everything.
    EXPECT_GT(done, 0) << op.what;
  }
}

// A picture of more than one hard link in the project's folder is not read:
// it may be another name of an outside file.
TEST_F(AutoExButtons, AHardLinkedPictureIsNotRead) {
  const std::string outside = TempDir("autoex-hardlink-outside");
  WritePicture(outside + "/face.png", RGB(0, 0, 200));
  ASSERT_EQ(::link((outside + "/face.png").c_str(), (dir + "/face.png").c_str()), 0);
  const DecodedPicture strip = Strip(u"face.png", 1);
  EXPECT_NE(strip.Pixel(12, 10), 0x0000C8u);
}

// A print template, a key table or a project held as a picture of more than
// one hard link in the project's folder is not read: it may be another name
// of an outside file.
TEST_F(AutoExButtons, AHardLinkedTemplateKeyTableOrProjectPictureIsNotRead) {
  const std::string outside = TempDir("autoex-hardlink-print-outside");
  ASSERT_TRUE(SaveTemplate(outside + "/inner.kvt", u"outside"));
  ASSERT_TRUE(SaveKeyTable(outside + "/keys.ndv", u"outside"));
  std::filesystem::create_directories(dir + "/swap");
  ASSERT_EQ(::link((outside + "/inner.kvt").c_str(), (dir + "/swap/inner.kvt").c_str()), 0);
  ASSERT_EQ(::link((outside + "/keys.ndv").c_str(), (dir + "/swap/keys.ndv").c_str()), 0);
  ASSERT_TRUE(SaveLayoutWithPicture(U16(dir + "/layout-project.kvt"), kPicProject, u"swap/inner.kvt"));
  EXPECT_FALSE(LoadTemplateProject(u"swap/inner.kvt", U16(path)));
  EXPECT_FALSE(LoadTemplateKeyDb(u"swap/keys.ndv", 0, U16(path), U16(path)));
  KvtMgr layout(nullptr, 1);
  ASSERT_TRUE(layout.LoadFile(U16(dir + "/layout-project.kvt")));
  ASSERT_EQ(layout.GetPictureCount(), 1);
  EXPECT_EQ(TitleOf(layout.GetPicture(0, 1)->GetProject()), u"");
  // The same files with one link each are read.
  ASSERT_EQ(::unlink((dir + "/swap/inner.kvt").c_str()), 0);
  ASSERT_EQ(::unlink((dir + "/swap/keys.ndv").c_str()), 0);
  ASSERT_TRUE(SaveTemplate(dir + "/swap/inner.kvt", u"inside"));
  ASSERT_TRUE(SaveKeyTable(dir + "/swap/keys.ndv", u"inside"));
  EXPECT_EQ(TitleOf(LoadTemplateProject(u"swap/inner.kvt", U16(path)).get()), u"inside");
  EXPECT_TRUE(LoadTemplateKeyDb(u"swap/keys.ndv", 0, U16(path), U16(path)));
}

// A wide-area store or TIFF of more than one hard link in the project's
// folder is not opened by its catalogue; with one link each it is.
TEST_F(AutoExButtons, AHardLinkedWideAreaStoreOrTiffIsNotRead) {
  ServerInstallStartupHooks();
  const std::string outside = TempDir("autoex-hardlink-wide-outside");
  ASSERT_TRUE(SaveWideStore(outside + "/area.wnai", 200));
  ASSERT_TRUE(SaveTiff(outside + "/area.tif", RGB(0, 0, 200)));
  ASSERT_EQ(::link((outside + "/area.wnai").c_str(), (dir + "/area.wnai").c_str()), 0);
  ASSERT_EQ(::link((outside + "/area.tif").c_str(), (dir + "/area.tif").c_str()), 0);
  KvtMgr anchor(nullptr, 1);
  anchor.KvtBase::SetPathName(U16(path));
  {
    KvtWai wai;
    wai.SetMgr(&anchor);
    EXPECT_EQ(wai.GetWImage(U16(dir + "/area.wnai").c_str()), nullptr);
    EXPECT_EQ(wai.GetTiff(U16(dir + "/area.tif").c_str()), nullptr);
  }
  ASSERT_EQ(::unlink((dir + "/area.wnai").c_str()), 0);
  ASSERT_EQ(::unlink((dir + "/area.tif").c_str()), 0);
  ASSERT_TRUE(SaveWideStore(dir + "/area.wnai", 10));
  ASSERT_TRUE(SaveTiff(dir + "/area.tif", RGB(0, 200, 0)));
  KvtWai wai;
  wai.SetMgr(&anchor);
  KvtWImage* store = wai.GetWImage(U16(dir + "/area.wnai").c_str());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetPixel(5, 5), 10);
  EXPECT_NE(wai.GetTiff(U16(dir + "/area.tif").c_str()), nullptr);
}

// A JPEG 2000 picture, a picture a catalogue entry is made of or reads its
// header from, or a slot's layer file, of more than one hard link in the
// project's folder is not read; with one link each it is.
TEST_F(AutoExButtons, AHardLinkedCodecPictureEntryOrSlotLayerIsNotRead) {
  ServerInstallStartupHooks();
  const std::string outside = TempDir("autoex-hardlink-entries-outside");
  WritePicture(outside + "/face.png", RGB(0, 0, 200));
  ASSERT_TRUE(SaveJp2(outside + "/face.png", outside + "/area.jp2")) << "gdal_translate (gdal-bin) is needed";
  WritePicture(outside + "/head.png", RGB(0, 0, 200), 24);
  ASSERT_TRUE(SaveArcLayer(outside + "/roads.nav", 3));
  for (const char* name : {"area.jp2", "head.png", "roads.nav"})
    ASSERT_EQ(::link((outside + "/" + name).c_str(), (dir + "/" + name).c_str()), 0) << name;
  KvtMgr anchor(nullptr, 1);
  anchor.KvtBase::SetPathName(U16(path));
  auto read = [&](int* width, int* arcs) {
    KvtWai wai;
    wai.SetMgr(&anchor);
    WaiRect rect{0, 0, 15, 15};
    const WaiShare dib = wai.LoadCodecRegion(U16(dir + "/area.jp2").c_str(), rect, 1);
    auto* level = new KvtWaiLayer;
    wai.AddLayer(level);
    *width = -1;
    if (level->AddImageFile(U16(dir + "/head.png").c_str(), _COORDINFO{}, 0, 1) >= 0) {
      level->GetImage(0)->Header = BITMAPINFOHEADER{};
      const BITMAPINFOHEADER* header = level->GetImageHeader(0);
      if (header) *width = header->biWidth;
    }
    KvtWaLine set;
    set.SetMgr(&anchor);
    KvtWvecSlot* slot = SlotOf(set, dir + "/roads.nav");
    const std::shared_ptr<KvtLayer> layer = slot ? slot->LoadLayer(0) : nullptr;
    *arcs = layer ? layer->GetElementCount(KIND_ARC, 0) : -1;
    return dib != nullptr;
  };
  int width = 0, arcs = 0;
  EXPECT_FALSE(read(&width, &arcs));
  EXPECT_EQ(width, -1);
  EXPECT_EQ(arcs, -1);
  {
    KvtWai wai;
    wai.SetMgr(&anchor);
    auto* level = new KvtWaiLayer;
    wai.AddLayer(level);
    EXPECT_EQ(level->AddImageFile(U16(dir + "/head.png").c_str(), _COORDINFO{}, 0, 0), -1);
  }
  for (const char* name : {"area.jp2", "head.png", "roads.nav"}) ASSERT_EQ(::unlink((dir + "/" + name).c_str()), 0);
  WritePicture(dir + "/face.png", RGB(0, 200, 0));
  ASSERT_TRUE(SaveJp2(dir + "/face.png", dir + "/area.jp2"));
  WritePicture(dir + "/head.png", RGB(0, 200, 0), 16);
  ASSERT_TRUE(SaveArcLayer(dir + "/roads.nav", 1));
  EXPECT_TRUE(read(&width, &arcs));
  EXPECT_EQ(width, 16);
  EXPECT_EQ(arcs, 1);
}

// A quick-shape set a page loads with its project, of more than one hard
// link in the project's folder, is not read (it may be another name of an
// outside file): the page works on a new set. Its own file is read.
TEST_F(AutoExButtons, AHardLinkedQuickShapeSetOfAProjectIsNotRead) {
  const std::string outside = TempDir("autoex-hardlink-qshape-outside");
  std::ofstream(outside + "/marks.qs", std::ios::binary) << QShapeSetFile(3);
  ASSERT_EQ(::link((outside + "/marks.qs").c_str(), (dir + "/linked.qs").c_str()), 0);
  std::ofstream(dir + "/own.qs", std::ios::binary) << QShapeSetFile(3);
  auto shapesOf = [this](const char16_t* file) {
    ExObject ex{u"KvtSv1.AutoEx"};
    if (ex.Int(u"LoadKvtMgrEx", {Text(U16(path).c_str()), Text(file), Int(0)}) <= 0) return -1;
    const KvtQShape* set = ex.As<CKvtSvAutoEx>()->m_QShape.set;
    return set ? set->GetElmCount() : -1;
  };
  EXPECT_EQ(shapesOf(u"linked.qs"), 0);
  EXPECT_EQ(shapesOf(u"own.qs"), 3);
}

// The page's TempFolder is one the administrator lists: "/" and the system
// folders let nothing be written outside the project's folder, and a writer
// never replaces a file that is not a picture or PDF of its own kind.
TEST_F(AutoExButtons, TempFolderAndReplacedFilesAreConfined) {
  const std::string outside = TempDir("autoex-tempfolder-outside");
  const std::string other = std::filesystem::path(outside).parent_path().string() + "/autoex-tempfolder-other";
  std::filesystem::remove_all(other);
  std::filesystem::create_directories(other);
  auto bar = [this](const std::string& file) {
    return page.Int(u"getScalebarImage2", {Text(U16(file).c_str()), Num(25000), Int(64), Int(16), Int(0)});
  };
  for (const char16_t* folder : {u"/", u"/etc", u"/usr", u"/var"}) {
    page.Put(u"TempFolder", Text(folder));
    EXPECT_EQ(bar(other + "/bar.png"), 0) << Utf8(folder);
  }
  EXPECT_TRUE(std::filesystem::is_empty(other));
  // The listed folder (the process's temporary folder here) takes pictures.
  page.Put(u"TempFolder", Text(U16(outside).c_str()));
  EXPECT_EQ(bar(outside + "/bar.png"), 1);
  // An existing file that is not a picture of the kind is never replaced.
  const std::string settings = "[SvApp]\nLogFile=/var/log/kvt.log\n";
  for (const std::string& name : {dir + "/notes.png", outside + "/notes.png", outside + "/keep.gif"}) {
    { std::ofstream(name, std::ios::binary) << settings; }
    EXPECT_EQ(bar(name), 0) << name;
    EXPECT_EQ(SlurpFile(name), settings) << name;
  }
  { std::ofstream(dir + "/keep.pdf", std::ios::binary) << settings; }
  EXPECT_EQ(page.Int(u"printPDF", {Text(U16(dir + "/keep.pdf").c_str()), Num(1e8), Int(9), Num(60), Num(40), Int(0),
                                   Int(0x8000 + 20 * 65536), Text(u"")}),
            0);
  EXPECT_EQ(SlurpFile(dir + "/keep.pdf"), settings);
  // A picture of the kind is replaced.
  EXPECT_EQ(bar(dir + "/bar.png"), 1);
  EXPECT_EQ(bar(dir + "/bar.png"), 1);
}
