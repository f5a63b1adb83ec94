/*
 * Drives automation objects and script pages in-process and turns their answers into values a test
 * can compare. A picture test puts a project on disk, names it through property puts on an
 * AutoObject, has PagePicture make and fetch the image, then reads pixels from the DecodedPicture.
 * Variants handed to an AutoObject are used up by the call, while returned ones belong to the
 * caller. Captured log lines sit in one store shared by the whole process. Several helpers record
 * a gtest failure and carry on, so a caller may still get an empty or partial result.
 */
#include "AutoTestKit.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>

#include <jpeglib.h>

#include "layer/KvtLayer.h"
#include "platform/com/OleCoerce.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAuto.h"
#include "server/ServerShared.h"
#include "server/host/PageRun.h"
#include "util/HxWideText.h"

namespace autotest {

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_log;

void CaptureLine(const std::u16string& line) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.push_back(Utf8(line));
}

uint32_t BigEndian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// pub must stay the first member: libjpeg hands back only a pointer to it, and OnJpegError casts
// that pointer to the whole struct to reach the jump buffer.
struct JpegErrorExit {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void OnJpegError(j_common_ptr info) { longjmp(reinterpret_cast<JpegErrorExit*>(info->err)->jump, 1); }

}  // namespace

// Captures share one store and one hook, so they must not overlap: a second one empties the first
// one's lines, and destroying either stops the capture for both.
LogCapture::LogCapture() {
  Clear();
  ServerSetLogHook(&CaptureLine);
}

LogCapture::~LogCapture() { ServerSetLogHook(nullptr); }

// Returns a copy made under the lock, so Has and HasPrefix can walk it while other threads go on
// logging.
std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_log;
}

bool LogCapture::Has(const std::string& line) const {
  for (const std::string& l : Lines())
    if (l == line) return true;
  return false;
}

bool LogCapture::HasPrefix(const std::string& prefix) const {
  for (const std::string& l : Lines())
    if (l.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.clear();
}

std::string Utf8(const std::u16string& text) { return HxUtf8FromU16(text); }
std::u16string U16(const std::string& text) { return HxU16FromUtf8(text); }

std::string SlurpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RunPageText(const std::string& script) {
  AspRequest request;
  std::string body;
  AspResponse response([&](std::string_view b) { body.append(b); });
  const PageRunResult run = RunPage(script, "page.js", request, response, 64u << 20);
  // The sink has received only what was flushed; the rest is still buffered in the response.
  body += response.Pending();
  return run.ok ? body : "error: " + run.message;
}

// Escapes only backslashes and double quotes, so a\b becomes "a\\b" with its quotes. Line breaks
// pass through unchanged, so the text must hold none.
std::string ScriptString(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) out += ch == '\\' || ch == '"' ? std::string("\\") + ch : std::string(1, ch);
  return out + "\"";
}

std::string TempDir(const std::string& name) {
  const char* base = std::getenv("KVT_TEST_TMP");
  const std::string dir = std::string(base && *base ? base : "/tmp") + "/auto-" + name;
  // Wipes what an earlier use of the same name left, so two folders in use together need different
  // names.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string WriteFixtureProject(const std::string& folder, const std::string& name) {
  KvtMgr project(1);
  auto* layer = new KvtLayer;
  layer->SetTitle(u"Base");
  layer->SetCoordType(1);
  layer->SetBounds(_FRECT(0, 0, 1000, 750));
  layer->SetScaleDenomi(25000);
  project.AddLayer(layer);
  project.SetBaseLayer(0, 1);
  const std::string path = folder + "/" + name;
  int error = 0;
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  return path;
}

AutoObject::AutoObject() {
  CKvtSvAuto::Register();
  object = CreateDispatchObject(u"kvtsv1.AUTO");
}

// OnEndPage goes out even if StartPage was never called, and must succeed or the test fails. The
// response is released last, after the object that was bound to it.
AutoObject::~AutoObject() {
  if (object) {
    Call(u"OnEndPage");
    object->Release();
  }
  if (response) response->Release();
}

// Clears every argument after the call, so callers must not reuse or clear them. With `hr` the
// caller judges the result; without it, anything but S_OK fails the test.
VARIANT AutoObject::Call(const char16_t* name, std::vector<VARIANT> args, HRESULT* hr) {
  VARIANT result;
  std::u16string error;
  const HRESULT got = InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result, &error);
  for (VARIANT& v : args) VariantClear(&v);
  if (hr)
    *hr = got;
  else
    EXPECT_EQ(got, S_OK) << Utf8(name) << ": " << Utf8(error);
  return result;
}

// Clears the value it is given. A refused put shows only in the returned HRESULT, which Open and
// OpenWorldPage do not look at.
HRESULT AutoObject::Put(const char16_t* name, VARIANT value) {
  std::vector<VARIANT> args{value};
  const HRESULT hr = InvokeByName(object, name, DISPATCH_PROPERTYPUT, args, nullptr, nullptr);
  VariantClear(&args[0]);
  return hr;
}

VARIANT AutoObject::Get(const char16_t* name) {
  VARIANT result;
  std::vector<VARIANT> none;
  EXPECT_EQ(InvokeByName(object, name, DISPATCH_PROPERTYGET, none, &result, nullptr), S_OK) << Utf8(name);
  return result;
}

// The response is made once and reused by later calls, with a new context each time. The returned
// pointer is borrowed: the destructor releases it.
AspBufferResponse* AutoObject::StartPage() {
  if (!response) response = new AspBufferResponse;
  auto* context = new AspBufferContext(response);
  VARIANT arg;
  arg.vt = VT_UNKNOWN;
  arg.punkVal = context;  // the variant hands its reference to the call
  VARIANT r = Call(u"OnStartPage", {arg});
  EXPECT_EQ(r.scode, S_OK);
  return response;
}

void AutoFixtureTest::SetUp() {
  // The name lacks the suite, so fixture tests that run at the same time need distinct names
  // across suites.
  dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  WriteFixtureProject(dir, "map.kvt");
}

void AutoFixtureTest::Open(AutoObject& page, int width, int height) {
  page.Put(u"DataPath", Text(U16(dir).c_str()));
  page.Put(u"DataFileName", Text(u"map.kvt"));
  page.Put(u"width", Int(width));
  page.Put(u"height", Int(height));
  // The same rectangle as the layer bounds in WriteFixtureProject; change both together.
  page.Call(u"SetViewRect", {Num(0), Num(0), Num(1000), Num(750)});
}

VARIANT Num(double value) { return VariantOfDouble(value); }
VARIANT Int(int value) { return VariantOfLong(value); }

void OpenWorldPage(AutoObject& page, const std::string& folder, int width, int height) {
  page.Put(u"DataPath", Text(U16(folder).c_str()));
  page.Put(u"DataFileName", Text(u"world.kvt"));
  page.Put(u"width", Int(width));
  page.Put(u"height", Int(height));
  page.Put(u"bits", Int(24));
}
VARIANT Text(const char16_t* text) { return VariantOfText(text); }

// Needs a point inside the picture, as nothing checks it. In a picture 64 wide, (2, 1) starts at
// byte (64 + 2) * 3 = 198.
uint32_t DecodedPicture::Pixel(int x, int y) const {
  const size_t at = (size_t(y) * width + x) * 3;
  return uint32_t(rgb[at]) << 16 | uint32_t(rgb[at + 1]) << 8 | rgb[at + 2];
}

DecodedPicture PagePicture(AutoObject& page) {
  VARIANT made = page.Call(u"MakePicture");
  EXPECT_EQ(made.boolVal, VARIANT_TRUE);
  VARIANT v = page.Call(u"GetImage");
  std::vector<BYTE> bytes;
  EXPECT_EQ(VariantToBytes(v, bytes), S_OK);
  VariantClear(&v);
  DecodedPicture out;
  EXPECT_TRUE(DecodePng(std::string(bytes.begin(), bytes.end()), out));
  return out;
}

bool DecodePng(const std::string& bytes, DecodedPicture& out) {
  // 33 bytes are the 8-byte signature plus the IHDR chunk: length 4, type 4, data 13, CRC 4.
  // Depth, colour type and interlace are read by hand because the conversion to 8-bit RGB below
  // hides them.
  if (bytes.size() < 33 || bytes.compare(12, 4, "IHDR") != 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  out.bitDepth = p[24];
  out.colourType = p[25];
  out.interlace = p[28];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.channels = 3;
  // With no background given, libpng blends transparent pixels onto the buffer's contents, so the
  // zero fill turns them black.
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok && BigEndian32(p + 16) == image.width;
}

bool DecodeJpeg(const std::string& bytes, DecodedPicture& out) {
  jpeg_decompress_struct info{};
  JpegErrorExit error{};
  info.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = OnJpegError;
  // Must be armed before the first libjpeg call that can fail, since the default error exit ends
  // the process. The zeroed `info` lets the destroy run even if creation itself failed.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  // The file's own component count, 1 for a grey picture, although `rgb` still gets 3 bytes a
  // pixel.
  out.channels = info.num_components;
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.rgb.assign(size_t(out.width) * out.height * 3, 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + size_t(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// `rowBytes` leaves out the filter byte: 64 RGB pixels give 192, so row 2's filter is at 2 * 193 =
// 386. Sizes set too small make the inflate fail and return an empty list.
std::vector<int> PngRowFilters(const std::string& bytes, int rowBytes, int rows) {
  std::string idat;
  size_t at = 8;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  while (at + 12 <= bytes.size()) {
    const uint32_t length = BigEndian32(p + at);
    // IDAT chunks are pieces of one zlib stream, so they are joined before inflating.
    if (bytes.compare(at + 4, 4, "IDAT") == 0) idat.append(bytes, at + 8, length);
    at += 12 + length;
  }
  std::vector<unsigned char> raw(size_t(rowBytes + 1) * rows);
  uLongf size = raw.size();
  std::vector<int> filters;
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK) return filters;
  for (int r = 0; r < rows; ++r) filters.push_back(raw[size_t(r) * (rowBytes + 1)]);
  return filters;
}

// KVT_TEST_DATA must be set. KVT_UPDATE_GOLDEN counts as soon as it exists, whatever its value,
// and the picture is then compared with the file just written.
void CheckPageGolden(const std::string& png, const char* name) {
  const std::string path = std::string(std::getenv("KVT_TEST_DATA")) + "/server/" + name;
  if (std::getenv("KVT_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << png;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream stored;
  stored << in.rdbuf();
  DecodedPicture mine, gold;
  ASSERT_TRUE(DecodePng(png, mine));
  ASSERT_TRUE(DecodePng(stored.str(), gold)) << path;
  ASSERT_EQ(mine.width, gold.width);
  ASSERT_EQ(mine.height, gold.height);
  int off = 0, worst = 0;
  for (size_t i = 0; i < mine.rgb.size(); i += 3) {
    int d = 0;
    for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(mine.rgb[i + c]) - int(gold.rgb[i + c])));
    // A pixel counts once, by its worst channel: differences of 2, 9 and 4 give d = 9 and add one
    // to `off`.
    off += d > 8;
    worst = std::max(worst, d);
  }
  EXPECT_LE(worst, 48) << name;
  // Integer division: 400 by 300 allows 1200 pixels, and a picture under 100 pixels allows none.
  EXPECT_LE(off, mine.width * mine.height / 100) << name;
}

}  // namespace autotest
