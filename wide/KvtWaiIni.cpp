// The INI form of the image catalogue, kept for exchange: a section per
// level with its options and one line per image, read by key.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "util/EngineServices.h"
#include "util/HxAngle.h"
#include "util/HxFileOps.h"
#include "util/HxFileSearch.h"
#include "util/HxFormat.h"
#include "util/HxIniFile.h"
#include "util/HxNumber.h"
#include "util/HxTokenizer.h"
#include "util/HxXmlValues.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"
#include "wide/WideIni.h"

namespace {

// A catalogue's INI file may name any number of levels: at most this many are made.
constexpr int kMaxIniLevels = 1024;

// A COLORREF holds red in its lowest byte, then green, then blue.
int Red(COLORREF c) { return static_cast<int>(c & 0xFF); }
int Green(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

std::optional<std::u16string> Read(const std::u16string& file, const std::u16string& section, const char16_t* key) {
  return wideini::Read(file, section, key);
}

void Write(const std::u16string& file, const std::u16string& section, const char16_t* key, const std::u16string& v) {
  wideini::Write(file, section, key, v);
}

// Numbers are padded to three places, as in "RGB(255:128:  0)"; ParseRgbText splits at spaces too,
// so the padding does no harm on reading.
std::u16string Rgb(COLORREF c) { return HxFormat(u"RGB(%3d:%3d:%3d)", Red(c), Green(c), Blue(c)); }

// "RGB(r:g:b)" and its looser forms; fewer than three numbers leave the colour.
void ParseRgbText(const std::u16string& text, COLORREF& colour) {
  // The tokenizer is given a writable copy, and the later calls pass null to go on in it.
  std::u16string buffer = text;
  int v[3];
  int n = 0;
  // The letters, brackets, colon and space all separate, so "10:20:30" reads like "RGB(10:20:30)".
  // Both give 10 | 20 << 8 | 30 << 16, which is 0x1E140A.
  for (char16_t* t = HxTokenizeNext(buffer.data(), u"RGB():  "); t && n < 3; t = HxTokenizeNext(nullptr, u"RGB(): "))
    v[n++] = HxXmlToInt(t);
  // Each number keeps its low eight bits, so 256 becomes 0.
  if (n == 3) colour = static_cast<COLORREF>((v[0] & 0xFF) | ((v[1] & 0xFF) << 8) | ((v[2] & 0xFF) << 16));
}


}  // namespace

// Reads Image-1, Image-2 and so on, adding an entry for each usable line, then the options. The
// first missing or empty key ends the list, so entries behind a gap are not reached, while a line
// that can't be used is skipped and the count goes on.
void KvtWaiLayer::ReadIni(const std::u16string& section, const std::u16string& path) {
  for (int n = 1;; ++n) {
    const std::optional<std::u16string> line = Read(path, section, HxFormat(u"%s-%d", u"Image", n).c_str());
    if (!line || line->empty()) break;
    const std::vector<std::u16string> t = wideini::Fields(*line);
    // The eight fields are path, kind, width, height and four values. Width and height are not
    // used here; AddImageFile takes the header from the image file.
    if (t.size() < 8) continue;
    CoordInfo defaults;
    _COORDINFO frame = defaults.GetCoordInfo();
    auto number = [&](size_t i) { return HxXmlToDouble(t[i]); };
    // Trailing fields may be absent from a line and then count as 0.
    auto optional = [&](size_t i) { return i < t.size() ? HxXmlToInt(t[i]) : 0; };
    int we = 0, hide = 0;
    switch (HxXmlToInt(t[1])) {
      case 1:
        frame.CoordType = 1;
        frame.RectQP[0].x = number(4);
        frame.RectQP[0].y = number(5);
        frame.RectQP[2].x = number(6);
        frame.RectQP[2].y = number(7);
        // The line holds only the opposite corners 0 and 2; the other two are built from them.
        // With (0, 0) and (100, 50), corner 1 becomes (0, 50) and corner 3 (100, 0).
        frame.RectQP[1].x = frame.RectQP[0].x;
        frame.RectQP[1].y = frame.RectQP[2].y;
        frame.RectQP[3].x = frame.RectQP[2].x;
        frame.RectQP[3].y = frame.RectQP[0].y;
        we = optional(8);
        // Without this field the value from CoordInfo's defaults stays, rather than 0.
        if (t.size() > 9) frame.RectKei = static_cast<uint32_t>(HxXmlToInt(t[9]));
        hide = optional(10);
        break;
      case 2:
        frame.CoordType = 2;
        // Angles go through the degree parser, because WriteIni stores them as text from HxDmsText
        // and not as plain decimals.
        frame.DegQP[0].x = HxParseDegrees(t[4].c_str());
        frame.DegQP[0].y = HxParseDegrees(t[5].c_str());
        frame.DegQP[2].x = HxParseDegrees(t[6].c_str());
        frame.DegQP[2].y = HxParseDegrees(t[7].c_str());
        frame.DegQP[1].x = frame.DegQP[0].x;
        frame.DegQP[1].y = frame.DegQP[2].y;
        frame.DegQP[3].x = frame.DegQP[2].x;
        frame.DegQP[3].y = frame.DegQP[0].y;
        we = optional(8);
        // This kind has no RectKei field, so the hide flag comes one place earlier than in kind 1.
        hide = optional(9);
        break;
      case 3:
        // This kind carries six values instead of four, so the line needs ten fields. The
        // `continue` belongs to the loop and moves on to the next image line.
        if (t.size() < 10) continue;
        frame.CoordType = 3;
        frame.PaperSize.x = number(4);
        frame.PaperSize.y = number(5);
        // One number serves both axes; WriteIni stores only the x value.
        frame.PaperResolution.x = frame.PaperResolution.y = number(6);
        frame.PaperScaleDenomi = number(7);
        frame.PaperOrigin.x = number(8);
        frame.PaperOrigin.y = number(9);
        we = optional(10);
        hide = optional(11);
        break;
      default: continue;
    }
    // With force set to 1, an image file that can't be read still gets an entry with the line's
    // frame. A tiled TIFF pyramid or .wnai file that opens uses its own frame instead. The result
    // serves as the new entry count, so the entry is at count - 1; an empty path gives -1.
    const int count = AddImageFile(t[0].c_str(), frame, we, 1);
    if (count > 0) GetImage(count - 1)->Hide = static_cast<uint8_t>(hide);
  }
  // In these three helpers a missing key leaves the member as it was, so a section may hold just
  // some of the options.
  auto integer = [&](const char16_t* key, auto& into) {
    if (const auto v = Read(path, section, key)) into = static_cast<std::remove_reference_t<decltype(into)>>(HxXmlToInt(*v));
  };
  auto colour = [&](const char16_t* key, COLORREF& into) {
    if (const auto v = Read(path, section, key)) ParseRgbText(*v, into);
  };
  auto real = [&](const char16_t* key, auto& into) {
    if (const auto v = Read(path, section, key)) into = static_cast<std::remove_reference_t<decltype(into)>>(HxXmlToDouble(*v));
  };
  if (const auto v = Read(path, section, u"Title")) SetTitle(*v);
  colour(u"Color", m_Color);
  integer(u"Hide", m_Hide);
  integer(u"NoGdiPlus", m_NoGdiplus);
  integer(u"BitMask", m_BitMask.BitMask);
  integer(u"BitMaskC", m_BitMask.BitMaskC);
  // The keys BitMaskC0 to BitMaskC7 hold colours and are separate from the plain BitMaskC above.
  for (int i = 0; i < 8; ++i) colour(HxFormat(u"BitMaskC%d", i).c_str(), m_BitMask.BitMaskColors[i]);
  integer(u"Tp", m_Transparent);
  integer(u"UpTp", m_TopLevel);
  integer(u"TpEx", m_TransparentEx);
  colour(u"TpColor", m_ColorTP);
  real(u"RegResoX", m_RegResoX);
  real(u"RegResoY", m_RegResoY);
  integer(u"RegResoUnit", m_RegResoUnit);
  integer(u"ScaleDisp", m_ScaleDispControl.Ctrl);
  real(u"MinScaleDenomi", m_ScaleDispControl.MinDenomi);
  real(u"MaxScaleDenomi", m_ScaleDispControl.MaxDenomi);
  // The key names don't follow the members: "Alpha" holds m_Blend and "AlphaLevel" holds m_Alpha.
  // WriteIni uses the same pairing, so the two must change together.
  integer(u"Alpha", m_Blend);
  integer(u"AlphaLevel", m_Alpha);
  integer(u"SlaveLayer", m_SlaveLayer);
}

// Writes the fields in the order ReadIni expects. Without the clearing, a list cut from five
// images to three would leave Image-4 and Image-5 to be read back.
void KvtWaiLayer::WriteIni(const std::u16string& section, const std::u16string& path) {
  // The section is written anew: every key it held goes first.
  wideini::ClearSection(path, section);
  int n = 0;
  for (const _KvtWaiImage& e : m_Images) {
    const char16_t* stored = GetImagePath(&e);
    // Quoted because blanks separate the fields of the line and a path may contain some.
    const std::u16string p = wideini::Quote(stored ? stored : u"");
    const _COORDINFO& c = e.Frame;
    const int w = static_cast<int>(e.Header.biWidth), h = static_cast<int>(e.Header.biHeight);
    std::u16string line;
    switch (c.CoordType) {
      case 1:
        // Coordinates keep three decimals, so 12.34567 comes back as 12.346.
        line = HxFormat(u"%s %d %5d %5d %15.3f %15.3f %15.3f %15.3f %d %d %d", p.c_str(), 1, w, h,
                        static_cast<double>(c.RectQP[0].x), static_cast<double>(c.RectQP[0].y),
                        static_cast<double>(c.RectQP[2].x), static_cast<double>(c.RectQP[2].y), static_cast<int>(e.WE),
                        static_cast<int>(c.RectKei), static_cast<int>(e.Hide));
        break;
      case 2:
        line = HxFormat(u"%s %d %5d %5d %-15s %-15s %-15s %-15s %d %d", p.c_str(), 2, w, h,
                        HxDmsText(c.DegQP[0].x, 3).c_str(), HxDmsText(c.DegQP[0].y, 3).c_str(),
                        HxDmsText(c.DegQP[2].x, 3).c_str(), HxDmsText(c.DegQP[2].y, 3).c_str(), static_cast<int>(e.WE),
                        static_cast<int>(e.Hide));
        break;
      case 3:
        line = HxFormat(u"%s %d %5d %5d %15.3f %15.3f %15.3f %15.3f %15.3f %15.3f %d %d", p.c_str(), 3, w, h,
                        static_cast<double>(c.PaperSize.x), static_cast<double>(c.PaperSize.y),
                        static_cast<double>(c.PaperResolution.x), static_cast<double>(c.PaperScaleDenomi),
                        static_cast<double>(c.PaperOrigin.x), static_cast<double>(c.PaperOrigin.y),
                        static_cast<int>(e.WE), static_cast<int>(e.Hide));
        break;
      // An entry of another kind is left out without using up a number, since `n` grows only at
      // the write below. Kinds 1, 0, 3 give Image-1 and Image-2, with no gap to stop ReadIni.
      default: continue;
    }
    Write(path, section, HxFormat(u"%s-%d", u"Image", ++n).c_str(), line);
  }
  // An empty title writes no key, and ReadIni then leaves the level's title unchanged.
  if (!GetTitle().empty()) Write(path, section, u"Title", GetTitle());
  Write(path, section, u"Color", Rgb(m_Color));
  Write(path, section, u"Hide", HxFormat(u"%d", m_Hide));
  Write(path, section, u"NoGdiPlus", HxFormat(u"%d", m_NoGdiplus));
  Write(path, section, u"BitMask", HxFormat(u"%d", static_cast<int>(m_BitMask.BitMask)));
  Write(path, section, u"BitMaskC", HxFormat(u"%d", static_cast<int>(m_BitMask.BitMaskC)));
  for (int i = 0; i < 8; ++i) Write(path, section, HxFormat(u"BitMaskC%d", i).c_str(), Rgb(m_BitMask.BitMaskColors[i]));
  Write(path, section, u"Tp", HxFormat(u"%d", m_Transparent));
  Write(path, section, u"UpTp", HxFormat(u"%d", m_TopLevel));
  Write(path, section, u"TpEx", HxFormat(u"%u", static_cast<unsigned>(m_TransparentEx)));
  Write(path, section, u"TpColor", Rgb(m_ColorTP));
  Write(path, section, u"RegResoX", HxFormatNumber(m_RegResoX, 10));
  Write(path, section, u"RegResoY", HxFormatNumber(m_RegResoY, 10));
  Write(path, section, u"RegResoUnit", HxFormat(u"%d", m_RegResoUnit));
  Write(path, section, u"ScaleDisp", HxFormat(u"%d", m_ScaleDispControl.Ctrl));
  Write(path, section, u"MinScaleDenomi", HxFormatNumber(m_ScaleDispControl.MinDenomi, 2));
  Write(path, section, u"MaxScaleDenomi", HxFormatNumber(m_ScaleDispControl.MaxDenomi, 2));
  Write(path, section, u"Alpha", HxFormat(u"%u", static_cast<unsigned>(m_Blend)));
  Write(path, section, u"AlphaLevel", HxFormat(u"%d", m_Alpha));
  Write(path, section, u"SlaveLayer", HxFormat(u"%d", m_SlaveLayer));
}

// Returns 0 and changes nothing when the file does not exist.
int KvtWai::ReadIni(const std::u16string& path) {
  if (!HxFileExists(path.c_str())) return 0;
  int levels = GetLayerCount();
  // Without the key the present number of levels stays. A stored 5000 is cut to 1024, and a
  // negative number becomes 0.
  if (const auto v = Read(path, u"KvtWaiLayer", u"LayerNum")) levels = std::clamp(HxXmlToInt(*v), 0, kMaxIniLevels);
  while (GetLayerCount() < levels) AddLayer(new KvtWaiLayer);
  // Sections count from 1, so level 0 reads "KvtWaiLayer-1". Missing levels are made before this
  // loop, and surplus ones are removed after it from the end, which leaves the other indices
  // alone.
  for (int i = 0; i < levels; ++i) GetLayer(i)->ReadIni(HxFormat(u"%s-%d", u"KvtWaiLayer", i + 1), path);
  while (GetLayerCount() > levels) RemoveLayer(GetLayerCount() - 1, TRUE);
  if (auto v = Read(path, u"Cache", u"Cache")) {
    // The text is cut to 100 characters before it is converted.
    if (v->size() > 100) v->resize(100);
    m_WaiCache = HxXmlToInt(*v);
  }
  if (const auto v = Read(path, u"Cache", u"DrawAllLayer")) m_DrawAllLayer = HxXmlToInt(*v);
  RelinkImages(0, nullptr, nullptr);
  return 1;
}

int KvtWai::WriteIni(const std::u16string& path) {
  // Level sections beyond this count are not cleared from an existing file; the number stored here
  // keeps ReadIni from reaching them.
  Write(path, u"KvtWaiLayer", u"LayerNum", HxFormat(u"%d", GetLayerCount()));
  for (int i = 0; i < GetLayerCount(); ++i) GetLayer(i)->WriteIni(HxFormat(u"%s-%d", u"KvtWaiLayer", i + 1), path);
  Write(path, u"Cache", u"Cache", HxFormat(u"%d", m_WaiCache));
  Write(path, u"Cache", u"DrawAllLayer", HxFormat(u"%d", m_DrawAllLayer));
  return 1;
}
