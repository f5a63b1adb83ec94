// The XML form of the image catalogue: the element "KvtWai" of a project's
// XML description, its "KvtWaiLayer" levels and their "WAI" entries.
#include <cstring>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/KvtBaseParser.h"
#include "util/EngineServices.h"
#include "util/HxAngle.h"
#include "util/HxFileOps.h"
#include "util/HxFileSearch.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"

namespace {

// Reads the image catalogue, its levels and their entries from a project's XML and writes them
// back in the same form. The parser hands start tags, elements and closes to the catalogue; for a
// level element the catalogue creates the level, puts it at its index and makes it the parser's
// target, so that the level takes its own title, flags, colours and entries. Entry attributes are
// gathered into a frame and a bitmap header, then go through AddImage, which settles the path and
// appends the entry. The writers emit coordinates in the token order the readers expect, so a
// change to either side must be made in both.
bool Is(const COXParserObject* object, const char16_t* name) { return HxEqualsNoCase(object->GetName(), name); }

// A COLORREF holds red in its lowest byte: 0x00FF8040 gives red 64, green 128 and blue 255.
int Red(COLORREF c) { return static_cast<int>(c & 0xFF); }
int Green(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// Value texts split at blanks, commas, tabs and line breaks.
std::vector<std::u16string> Tokens(const std::u16string& text) {
  std::vector<std::u16string> out;
  std::u16string token;
  for (char16_t c : text) {
    // Runs of separators yield no empty tokens: in "10, 20" the comma ends "10" and the blank
    // finds nothing to store.
    if (c == u' ' || c == u',' || c == u'\t' || c == u'\r' || c == u'\n') {
      if (!token.empty()) out.push_back(std::move(token));
      // A moved-from string has no guaranteed content, so it is cleared before the next token is
      // built.
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  if (!token.empty()) out.push_back(std::move(token));
  return out;
}

// Corners 1 and 3 of a frame given by its corners 0 and 2, square to the axes.
template <class Point>
void CompleteCorners(Point q[4]) {
  // With corner 0 at (10, 20) and corner 2 at (30, 40), corner 1 becomes (10, 40) and corner 3
  // becomes (30, 20).
  q[1].x = q[0].x;
  q[1].y = q[2].y;
  q[3].x = q[2].x;
  q[3].y = q[0].y;
}

// The file of the project the level belongs to; empty without one.
std::u16string ProjectPath(const KvtBase& level) {
  if (!level.GetMgr()) return {};
  const auto hook = EngineGetServices().MgrPath;
  // A missing hook is reported, but the caller gets the same empty text as for a level without a
  // manager, and AddImage then keeps the path as given.
  if (!hook) {
    EngineServiceMissing("MgrPath");
    return {};
  }
  return hook(level.GetMgr());
}

std::u16string Number(double x) { return HxFormatNumber(x, 10); }

}  // namespace

// ---- the level ------------------------------------------------------------------------

int KvtWaiLayer::AddImage(const char16_t* path, const _COORDINFO& frame, const BITMAPINFOHEADER& header, int we) {
  if (!path || !*path) return -1;
  std::u16string stored = path;
  // A path that exists is stored unchanged; the search from the project's file is made only for
  // one that does not. The search result is stored without another existence test.
  if (!HxFileExists(path)) {
    const std::u16string project = ProjectPath(*this);
    if (!project.empty()) stored = HxSearchFile(path, project.c_str());
  }
  _KvtWaiImage entry;
  // Zeroing comes before the assignments, so that fields without a parameter here, such as Hide,
  // start at 0.
  std::memset(&entry, 0, sizeof entry);
  entry.Frame = frame;
  entry.Header = header;
  entry.WE = we;
  SetImagePath(&entry, stored.c_str());
  // The resolution is worked out once the frame and header are in the entry, and before the entry
  // is appended.
  CalcResolution(entry);
  return AppendEntry(entry);
}

// One "WAI" element: an entry of the frame its attributes give.
static void ReadWaiElement(KvtWaiLayer& level, const COXParserElement* element) {
  // Attributes the element lacks leave the default frame's values in place.
  CoordInfo defaults;
  _COORDINFO frame = defaults.GetCoordInfo();
  BITMAPINFOHEADER header{};
  // 40 is the size of a BITMAPINFOHEADER. SelectLevel and ListLevels pass over a level whose first
  // entry has any other size here.
  header.biSize = 40;
  header.biPlanes = 1;
  header.biBitCount = 1;
  std::u16string path, ct, rc, pi;
  int we = 0, hide = 0;
  for (int i = 0; i < element->NumAttributes(); ++i) {
    const COXAttribute* a = element->GetAttribute(i);
    if (!a) continue;
    const std::u16string& n = a->GetName();
    if (n == u"Path") path = HxXmlAttrText(a);
    else if (n == u"CT") ct = HxXmlAttrText(a);
    else if (n == u"W") header.biWidth = HxXmlAttrInt(a);
    else if (n == u"H") header.biHeight = HxXmlAttrInt(a);
    else if (n == u"BIT") header.biBitCount = static_cast<WORD>(HxXmlAttrInt(a));
    else if (n == u"WE") we = HxXmlAttrInt(a);
    else if (n == u"Hide") hide = HxXmlAttrInt(a);
    else if (n == u"K") frame.RectKei = static_cast<uint32_t>(HxXmlAttrInt(a));
    else if (n == u"SC") frame.RectScaleDenomi = frame.DegScaleDenomi = HxXmlAttrInt(a);
    else if (n == u"RC") rc = HxXmlAttrText(a);
    else if (n == u"PI") pi = HxXmlAttrText(a);
  }
  // RC is interpreted only after all attributes are read, because its meaning depends on CT, which
  // may come later in the element. Fewer than four tokens leave the corners at their defaults, and
  // tokens past the fourth are ignored. Any CT other than exactly "DEG", even an absent one, means
  // rectangular coordinates.
  if (const std::vector<std::u16string> t = Tokens(rc); t.size() >= 4) {
    if (ct == u"DEG") {
      frame.DegQP[0].x = HxParseDegrees(t[0].c_str());
      frame.DegQP[0].y = HxParseDegrees(t[1].c_str());
      frame.DegQP[2].x = HxParseDegrees(t[2].c_str());
      frame.DegQP[2].y = HxParseDegrees(t[3].c_str());
      CompleteCorners(frame.DegQP);
      frame.CoordType = 2;
    } else {
      // Rectangular corners are stored y first, unlike the degree corners above: "100 200 300 400"
      // puts corner 0 at x 200, y 100 and corner 2 at x 400, y 300.
      frame.RectQP[0].y = HxXmlToDouble(t[0]);
      frame.RectQP[0].x = HxXmlToDouble(t[1]);
      frame.RectQP[2].y = HxXmlToDouble(t[2]);
      frame.RectQP[2].x = HxXmlToDouble(t[3]);
      CompleteCorners(frame.RectQP);
      frame.CoordType = 1;
    }
  }
  // PI alone decides for a paper frame, whatever CT says, and it overrides the type set from RC
  // when both are present. The origin is y first, the size x first.
  if (const std::vector<std::u16string> t = Tokens(pi); t.size() >= 5) {
    frame.PaperSize.x = HxXmlToDouble(t[0]);
    frame.PaperSize.y = HxXmlToDouble(t[1]);
    frame.PaperScaleDenomi = HxXmlToDouble(t[2]);
    frame.PaperOrigin.y = HxXmlToDouble(t[3]);
    frame.PaperOrigin.x = HxXmlToDouble(t[4]);
    frame.CoordType = 3;
  }
  if (path.empty()) return;
  const int count = level.AddImage(path.c_str(), frame, header, we);
  // AddImage has no parameter for Hide, so it is set on the entry just appended, the last one.
  if (count > 0) level.GetImage(count - 1)->Hide = static_cast<uint8_t>(hide);
}

// Only the attributes present change the level; unknown names are ignored.
static void ReadFlags(KvtWaiLayer& level, const COXParserElement* element) {
  for (int i = 0; i < element->NumAttributes(); ++i) {
    const COXAttribute* a = element->GetAttribute(i);
    if (!a) continue;
    const std::u16string& n = a->GetName();
    if (n == u"Hide") level.m_Hide = HxXmlAttrInt(a);
    else if (n == u"NoGdiplus") level.m_NoGdiplus = HxXmlAttrInt(a);
    else if (n == u"Transparent" || n == u"Transparet") level.m_Transparent = HxXmlAttrInt(a);
    else if (n == u"TopLevel") level.m_TopLevel = HxXmlAttrInt(a);
    else if (n == u"Color") level.m_Color = HxParseColor(HxXmlAttrText(a));
    else if (n == u"ColorTP") level.m_ColorTP = HxParseColor(HxXmlAttrText(a));
    else if (n == u"TransparentEx") level.m_TransparentEx = static_cast<int>(HxParseColor(HxXmlAttrText(a)));
    else if (n == u"BitMask") level.m_BitMask.BitMask = static_cast<uint8_t>(HxXmlAttrHex(a));
    else if (n == u"BitMaskC") level.m_BitMask.BitMaskC = static_cast<uint8_t>(HxXmlAttrHex(a));
    else if (n == u"Alpha") {
      // An Alpha attribute alone switches blending on. A Blend attribute visited after it replaces
      // the 1 with its own value.
      level.m_Alpha = HxXmlAttrInt(a);
      level.m_Blend = 1;
    } else if (n == u"Blend") level.m_Blend = HxXmlAttrInt(a);
    else if (n == u"RegResoX") level.m_RegResoX = HxXmlAttrDouble(a);
    else if (n == u"RegResoY") level.m_RegResoY = HxXmlAttrDouble(a);
    else if (n == u"RegResoUnit") {
      const double unit = HxXmlAttrDouble(a);
      // The range is tested before the cast, since converting a double that does not fit an int is
      // undefined. Values outside it, and NaN, which fails both comparisons, become 0.
      level.m_RegResoUnit = unit > -2147483648.0 && unit < 2147483648.0 ? static_cast<int>(unit) : 0;
    }
  }
}

// Returns 1 for an element the level has taken and 0 for a null or unknown one.
int KvtWaiLayer::OnXmlElement(COXParserElement* element, KvtBaseParser*) {
  if (!element) return 0;
  if (Is(element, u"KvtWaiLayer")) {
    ClearModified();
    return 1;
  }
  if (Is(element, u"Title")) {
    SetTitle(HxXmlElementText(element));
  } else if (Is(element, u"Flags")) {
    ReadFlags(*this, element);
  } else if (Is(element, u"ScaleDispControl")) {
    ScaleDispControl::ReadXml(element, m_ScaleDispControl);
  } else if (Is(element, u"WAI")) {
    ReadWaiElement(*this, element);
  } else {
    const std::u16string& n = element->GetName();
    // Accepts exactly "BitMaskC" and one digit from 0 to 7, which keeps the index inside the eight
    // colours: "BitMaskC3" sets colour 3, while "BitMaskC8" is refused. Unlike the names above,
    // this one is compared with regard to case.
    if (n.size() != 9 || n.compare(0, 8, u"BitMaskC") != 0 || n[8] < u'0' || n[8] > u'7') return 0;
    m_BitMask.BitMaskColors[n[8] - u'0'] = HxParseColor(HxXmlElementText(element));
  }
  return 1;
}

// Clears the mark again at the end, so that filling the level from XML does not count as a change
// to it.
void KvtWaiLayer::OnXmlClose(KvtBaseParser*) { ClearModified(); }

// The path must arrive already escaped, as it is put into the attribute unchanged.
static void WriteWaiElement(HxXmlWriter* w, int d, const std::u16string& path, const _KvtWaiImage& e) {
  const _COORDINFO& c = e.Frame;
  const BITMAPINFOHEADER& h = e.Header;
  switch (c.CoordType) {
    case 1:
      w->WriteLine(d,
                   u"<WAI Path=\"%s\" CT=\"RECT\" W=\"%d\" H=\"%d\" BIT=\"%d\" RC=\"%s %s %s %s\" K=\"%d\" SC=\"%.0f\" "
                   u"WE=\"%d\" Hide=\"%d\"/>",
                   path.c_str(), static_cast<int>(h.biWidth), static_cast<int>(h.biHeight), static_cast<int>(h.biBitCount),
                   HxDoubleText(c.RectQP[0].y).c_str(), HxDoubleText(c.RectQP[0].x).c_str(),
                   HxDoubleText(c.RectQP[2].y).c_str(), HxDoubleText(c.RectQP[2].x).c_str(), static_cast<int>(c.RectKei),
                   static_cast<double>(c.RectScaleDenomi), static_cast<int>(e.WE), static_cast<int>(e.Hide));
      break;
    case 2: {
      char16_t a[kHxPairBufferSize], b[kHxPairBufferSize];
      HxFormatLonLat(_FPOINT(c.DegQP[0].x, c.DegQP[0].y), 3, a, kHxPairBufferSize);
      HxFormatLonLat(_FPOINT(c.DegQP[2].x, c.DegQP[2].y), 3, b, kHxPairBufferSize);
      // The two corner texts together must split into the four RC tokens that ReadWaiElement
      // needs, longitude before latitude.
      w->WriteLine(d,
                   u"<WAI Path=\"%s\" CT=\"DEG\" W=\"%d\" H=\"%d\" BIT=\"%d\" RC=\"%s %s\" SC=\"%.0f\" WE=\"%d\" "
                   u"Hide=\"%d\"/>",
                   path.c_str(), static_cast<int>(h.biWidth), static_cast<int>(h.biHeight), static_cast<int>(h.biBitCount),
                   a, b, static_cast<double>(c.RectScaleDenomi), static_cast<int>(e.WE), static_cast<int>(e.Hide));
      break;
    }
    case 3:
      w->WriteLine(d,
                   u"<WAI Path=\"%s\" CT=\"PAPER\" W=\"%d\" H=\"%d\" BIT=\"%d\" PI=\"%s %s %s %s %s\" WE=\"%d\" "
                   u"Hide=\"%d\"/>",
                   path.c_str(), static_cast<int>(h.biWidth), static_cast<int>(h.biHeight), static_cast<int>(h.biBitCount),
                   HxDoubleText(c.PaperSize.x).c_str(), HxDoubleText(c.PaperSize.y).c_str(),
                   HxDoubleText(c.PaperScaleDenomi).c_str(), HxDoubleText(c.PaperOrigin.y).c_str(),
                   HxDoubleText(c.PaperOrigin.x).c_str(), static_cast<int>(e.WE), static_cast<int>(e.Hide));
      break;
    default: break;  // entries of other frames have no XML form
  }
}

BOOL KvtWaiLayer::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress*) {
  if (!writer) return FALSE;
  const int d = depth + 1;
  writer->WriteLine(depth, u"<KvtWaiLayer>");
  if (!GetTitle().empty()) writer->WriteLine(d, u"<Title>%s</Title>", HxXmlEscape(GetTitle(), 1).c_str());
  // With m_Blend at 0 both attributes are left out, because ReadFlags would take a lone Alpha as
  // blending switched on. Alpha is written before Blend so that, read in that order, Blend has the
  // last word.
  const std::u16string blend =
      m_Blend ? HxFormat(u"Alpha=\"%d\" Blend=\"%u\"", m_Alpha, static_cast<unsigned>(m_Blend)) : std::u16string();
  writer->WriteLine(d,
                    u"<Flags Hide=\"%d\" NoGdiplus=\"%d\" RegResoX=\"%s\" RegResoY=\"%s\" RegResoUnit=\"%d\" "
                    u"Color=\"%d,%d,%d\" BitMask=\"%02X\" BitMaskC=\"%02X\" Transparent=\"%d\" TransparentEx=\"%u\" "
                    u"TopLevel=\"%d\" ColorTP=\"%d,%d,%d\" %s />",
                    m_Hide, m_NoGdiplus, Number(m_RegResoX).c_str(), Number(m_RegResoY).c_str(), m_RegResoUnit,
                    Red(m_Color), Green(m_Color), Blue(m_Color), static_cast<unsigned>(m_BitMask.BitMask),
                    static_cast<unsigned>(m_BitMask.BitMaskC), m_Transparent, static_cast<unsigned>(m_TransparentEx),
                    m_TopLevel, Red(m_ColorTP), Green(m_ColorTP), Blue(m_ColorTP), blend.c_str());
  for (int i = 0; i < 8; ++i) {
    const COLORREF c = m_BitMask.BitMaskColors[i];
    writer->WriteLine(d, u"<BitMaskC%d>%d,%d,%d</BitMaskC%d>", i, Red(c), Green(c), Blue(c), i);
  }
  ScaleDispControl::WriteXml(writer, d, m_ScaleDispControl);
  for (const _KvtWaiImage& entry : m_Images) {
    const char16_t* path = GetImagePath(&entry);
    WriteWaiElement(writer, d, HxXmlEscape(path ? path : u"", 1), entry);
  }
  writer->WriteLine(depth, u"</KvtWaiLayer>");
  return TRUE;
}

// ---- the catalogue --------------------------------------------------------------------

// Level i of the element is read into a new level at index i (made when the
// catalogue has fewer), so that a catalogue read into a project's, which
// already holds its empty levels, keeps the written indices.
void KvtWai::OnXmlStart(COXParserElement* element, KvtBaseParser* parser) {
  if (!element || !parser || !Is(element, u"KvtWaiLayer") || !parser->IsInElement(u"KvtWai", 1)) return;
  auto* level = new KvtWaiLayer;  // the catalogue owns it
  const int index = m_XmlLevels++;
  // The index is the count of level elements met so far. In a catalogue holding two levels, the
  // first two elements replace levels 0 and 1 and a third is added as level 2.
  if (index < GetLayerCount()) ReplaceLayer(index, level);
  else AddLayer(level);
  // From here the parser fills the level that the catalogue already owns, so the level must stay
  // in place while its element is being read.
  parser->PushTarget(level);
}

int KvtWai::OnXmlElement(COXParserElement* element, KvtBaseParser*) {
  if (!element) return 0;
  if (Is(element, u"KvtWai")) {
    // The count restarts here as well as at the close, so that each catalogue element fills the
    // levels from index 0.
    m_XmlLevels = 0;
    ClearModified();
    return 1;
  }
  if (Is(element, u"Cache")) {
    // Without the attribute the present value stays, and the element still counts as taken.
    if (const COXAttribute* a = element->FindAttribute(u"MB")) m_WaiCache = HxXmlAttrInt(a);
    return 1;
  }
  if (Is(element, u"Options")) {
    if (const COXAttribute* a = element->FindAttribute(u"DrawAllLayer")) m_DrawAllLayer = HxXmlAttrInt(a);
    return 1;
  }
  return 0;
}

void KvtWai::OnXmlClose(KvtBaseParser*) {
  m_XmlLevels = 0;
  ClearModified();
}

BOOL KvtWai::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) {
  if (!writer) return FALSE;
  writer->WriteLine(depth, u"<KvtWai>");
  writer->WriteLine(depth + 1, u"<Cache MB=\"%d\" />", m_WaiCache);
  writer->WriteLine(depth + 1, u"<Options DrawAllLayer=\"%d\" />", m_DrawAllLayer);
  // Empty levels after the last one with images are dropped, even if they have a title or flags,
  // but those before it are written to keep the indices. Image counts 3, 0, 2, 0 give last = 2, so
  // levels 0 to 2 are written; with no images at all, last stays -1 and no level is.
  int last = -1;
  for (int i = 0; i < GetLayerCount(); ++i)
    if (m_Layers[static_cast<size_t>(i)]->GetImageCount() > 0) last = i;
  for (int i = 0; i <= last; ++i) m_Layers[static_cast<size_t>(i)]->WriteXmlBody(writer, depth + 1, progress);
  writer->WriteLine(depth, u"</KvtWai>\r\n");
  return TRUE;
}
