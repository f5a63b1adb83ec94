// The XML form of the style elements that several documents embed: pens,
// brushes and point patterns with their vector symbols, scale controls, layer
// display records, extended fonts and memos. The picture files that style
// entries keep beside an XML file are doc/XmlPictures.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/StyleBlock.h"
#include "doc/XmlPictures.h"
#include "platform/win/WinTypes.h"

class COXParserElement;
class HxXmlWriter;
class KvtBase;
class KvtBaseParser;
struct _ARCPEN;
struct _POLBRUSH;
struct _PNTPAT;

// The writer's option that leaves pictures and symbols out of style elements.
inline constexpr const char16_t* kStyleXmlNoData = u"NoData";

// ---- style elements --------------------------------------------------------------

// Readers: the record is cleared, then filled from the element's attributes
// and children; pictures named by the element load through the parser
// (KvtBaseParser::LoadBitmapFile). Tolerant: unknown names are ignored,
// keywords compare without regard to case, numbers that do not parse read
// as 0. Each answers 1.
int ReadArcPenXml(KvtBaseParser* parser, const COXParserElement* element, _ARCPEN& pen);
int ReadPolBrushXml(KvtBaseParser* parser, const COXParserElement* element, _POLBRUSH& brush);
int ReadPntPatXml(KvtBaseParser* parser, const COXParserElement* element, _PNTPAT& pattern);
// A vector symbol block (first word 56) with its size; empty for an element
// of another name.
StyleBlock ReadVSymbolXml(KvtBaseParser* parser, const COXParserElement* element, int& size);

// Attribute texts of a pen's style word and pattern, a brush's pattern and mode.
std::u16string PenStyleAttributes(uint32_t flags, int32_t pattern);
std::u16string BrushStyleAttributes(int pattern, int mode);

// Level 0 is an entry written for itself; an entry inside a vector symbol is
// written at the symbol's level, the symbol of an entry at its level + 1.
void WriteArcPenXml(HxXmlWriter* writer, int depth, const _ARCPEN& pen, int level = 0);
void WritePolBrushXml(HxXmlWriter* writer, int depth, const _POLBRUSH& brush, int level = 0);
void WritePntPatXml(HxXmlWriter* writer, int depth, const _PNTPAT& pattern, int level = 0);
// Writes nothing for a block that is not a well-formed vector symbol.
void WriteVSymbolXml(HxXmlWriter* writer, int depth, const StyleBlock& symbol, int level);
void WriteMemoElement(HxXmlWriter* writer, int depth, const std::u16string& text);

// ---- extended font ---------------------------------------------------------------

#pragma pack(push, 4)
struct FontExInfo {
  int32_t SizeMark;  // 40 when the font sizes below are set
  int32_t FontFlag;
  uint8_t Spare[8];
  double FontHeight;
  double FontWidth;
  double FontPitch;
};
#pragma pack(pop)
static_assert(sizeof(FontExInfo) == 40, "the font extension is 40 bytes");

// "FontEx": heights in points at 96 pixels per inch; the colour changes only
// when the element has one. Always 1.
int ReadFontExXml(const COXParserElement* element, LOGFONTW& font, COLORREF& colour, FontExInfo& extension);
void WriteFontExXml(HxXmlWriter* writer, int depth, const LOGFONTW& font, COLORREF colour,
                    const FontExInfo& extension);

// ---- layer display records -------------------------------------------------------

// What the XML form of a layer display record carries; layers and layer
// display records keep one per element kind and BK value, indexed
// 2 x kind + BK with kind node 0, arc 1, polygon 2, point 3.
struct LayerDispStyle {
  BYTE Shape[8] = {};
  BYTE Attrib[8] = {};
  BYTE Horzontal = 0;
  BYTE SizeFix = 0;
  BYTE NoGdiplus = 0;
  BYTE NoMark = 0;
  LOGFONTW Font{};
  COLORREF FontColor = 0;
};
constexpr int kLayerDispXmlCount = 8;

// One "LayerDisp" element into records[2 x kind + BK]; 0 (nothing changed) for
// another element, a missing or unknown Type or a missing BK.
int ReadLayerDispXml(KvtBaseParser* parser, const COXParserElement* element, LayerDispStyle* records);
void WriteLayerDispsXml(HxXmlWriter* writer, int depth, const LayerDispStyle* records);
void WriteLayerDispXml(HxXmlWriter* writer, int depth, const LayerDispStyle& record);
