// Helpers of the style XML tests: parsing a text into elements, writing into
// a memory file and reading the text back, a scratch folder, and picture
// hooks that keep the DIB bytes as they are (the image library is not
// needed to see where pictures go).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doc/KvtBaseParser.h"
#include "style/StyleXml.h"
#include "util/EngineServices.h"
#include "util/HxMemFile.h"
#include "util/HxOsPath.h"
#include "util/HxTestDir.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"
#include "util/HxXmlWriter.h"

// The first element of a text parsed by a parser without targets (so that
// every element stays in the tree).
class ParsedXml {
public:
  explicit ParsedXml(const std::u16string& text) { ok = parser.ParseText(text.c_str()); }
  const COXParserElement* First() {
    COXParserElement* root = parser.GetRoot();
    for (int i = 0; i < root->NumObjects(); ++i)
      if (root->GetObject(i)->IsElement()) return static_cast<const COXParserElement*>(root->GetObject(i));
    return nullptr;
  }
  KvtBaseParser parser{0};
  int ok = 0;
};

// A writer over a memory file, in UTF-16 so that the text reads back as written.
class MemWriter {
public:
  MemWriter() {
    writer.SetEncoding(3);
    writer.SetIndentChar(u' ');
    writer.SetFile(&file);
  }
  std::u16string Text() const { return HxXmlMemUnits(file); }
  CMemFile file;
  HxXmlWriter writer;
};

// Picture hooks that write and read the DIB bytes unchanged.
inline bool RawSave(const uint8_t* dib, size_t size, const std::u16string& path) {
  const std::string os = HxOsPath(path);
  std::ofstream out(os, std::ios::binary);
  out.write(reinterpret_cast<const char*>(dib), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

inline bool RawLoad(const std::u16string& path, std::vector<uint8_t>& dib) {
  const std::string os = HxOsPath(path);
  std::ifstream in(os, std::ios::binary);
  if (!in) return false;
  dib.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !dib.empty();
}

// Pictures read and written as raw bytes on the service record for the scope.
class RawPictureHooks {
public:
  RawPictureHooks() {
    static const KvtPictureHooks hooks{&RawLoad, &RawSave};
    services.Set(&EngineServices::Pictures, &hooks);
  }
  EngineServicesScope services;
};

// No picture hooks at all on the service record for the scope.
class NoPictureHooks {
public:
  NoPictureHooks() {
    static const KvtPictureHooks none;
    services.Set(&EngineServices::Pictures, &none);
  }
  EngineServicesScope services;
};

// A packed DIB of w x h pixels at `bits` per pixel (zero rows, grey palette).
inline StyleBlock TestDib(int w, int h, int bits) {
  const int colours = bits <= 8 ? (1 << bits) : 0;
  const int stride = ((w * bits + 31) / 32) * 4;
  std::vector<uint8_t> bytes(40 + colours * 4 + static_cast<size_t>(stride) * h, 0);
  BITMAPINFOHEADER head{};
  head.biSize = 40;
  head.biWidth = w;
  head.biHeight = h;
  head.biPlanes = 1;
  head.biBitCount = static_cast<WORD>(bits);
  head.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(bytes.data(), &head, sizeof head);
  for (int i = 0; i < colours; ++i) {
    const uint8_t g = static_cast<uint8_t>(i * 255 / (colours - 1));
    uint8_t q[4] = {g, g, g, 0};
    std::memcpy(bytes.data() + 40 + 4 * i, q, 4);
  }
  for (size_t i = 40 + colours * 4; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  return StyleBlock::Adopt(std::move(bytes));
}
