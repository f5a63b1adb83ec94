// Shared helpers of the automation object tests: the captured log, a small
// project on disk, objects made by ProgID and called by name, and decoding
// of the pictures with libpng and libjpeg.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/asp/AspObjects.h"
#include "platform/com/OleDispatch.h"

namespace autotest {

// The log lines written since the last Clear (the hook is installed by Capture).
struct LogCapture {
  LogCapture();
  ~LogCapture();
  std::vector<std::string> Lines() const;
  bool Has(const std::string& line) const;
  bool HasPrefix(const std::string& prefix) const;
  void Clear();
};

std::string Utf8(const std::u16string& text);
std::u16string U16(const std::string& text);

// Runs `script` as a page of the page host over the registered classes: its
// answer, or "error: " and the script's error.
std::string RunPageText(const std::string& script);
// `text` as a script's string literal.
std::string ScriptString(const std::string& text);

// The bytes of a file (empty when it cannot be read).
std::string SlurpFile(const std::string& path);

// A fresh folder under the test temporary folder.
std::string TempDir(const std::string& name);

// Writes a project of one plane layer over (0, 0)-(1000, 750) at 1:25000 to
// `folder`/`name`; returns the full path.
std::string WriteFixtureProject(const std::string& folder, const std::string& name);

// An object of "KvtSv1.Auto" called by member name.
class AutoObject {
public:
  AutoObject();
  ~AutoObject();
  AutoObject(const AutoObject&) = delete;
  AutoObject& operator=(const AutoObject&) = delete;

  VARIANT Call(const char16_t* name, std::vector<VARIANT> args = {}, HRESULT* hr = nullptr);
  HRESULT Put(const char16_t* name, VARIANT value);
  VARIANT Get(const char16_t* name);
  // Binds a buffered response through OnStartPage.
  AspBufferResponse* StartPage();
  IDispatch* object = nullptr;
  AspBufferResponse* response = nullptr;
};

// A test with the fixture project in a folder of its own and the log captured.
class AutoFixtureTest : public ::testing::Test {
protected:
  void SetUp() override;
  // Names the fixture (DataPath without its trailing backslash, as pages
  // often give it), sets the picture size and views the whole project.
  void Open(AutoObject& page, int width, int height);
  LogCapture log;
  std::string dir;
};

VARIANT Num(double value);
VARIANT Int(int value);
// Names "world.kvt" in a folder and asks for a 24-bit picture of a size.
void OpenWorldPage(AutoObject& page, const std::string& folder, int width, int height);
VARIANT Text(const char16_t* text);

struct DecodedPicture {
  int width = 0, height = 0, bitDepth = 0, colourType = 0, interlace = 0, channels = 0;
  std::vector<uint8_t> rgb;  // rows top-down, 3 bytes a pixel
  uint32_t Pixel(int x, int y) const;  // 0xRRGGBB
};
// Decodes PNG bytes with libpng (false when libpng refuses them).
bool DecodePng(const std::string& bytes, DecodedPicture& out);
// MakePicture and GetImage of a "KvtSv1.Auto" object, decoded (failing the test when either fails).
DecodedPicture PagePicture(AutoObject& page);
// Compares a page's PNG with the reviewed one of that name in the server
// test data, both read by libpng: every channel within 48 and at most 1% of
// the pixels off by more than 8 (KVT_UPDATE_GOLDEN=1 writes it afresh).
void CheckPageGolden(const std::string& png, const char* name);
// Decodes JPEG bytes with libjpeg (false when libjpeg refuses them).
bool DecodeJpeg(const std::string& bytes, DecodedPicture& out);
// The filter type byte of every row of a non-interlaced PNG (inflated with zlib).
std::vector<int> PngRowFilters(const std::string& bytes, int rowBytes, int rows);

}  // namespace autotest
