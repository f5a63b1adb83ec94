// The XML form of the style elements that several documents embed: pens,
// brushes and point patterns with their vector symbols, scale controls, layer
// display records, extended fonts and memos, and the picture files that style
// entries and image documents keep beside an XML file ("<name>.Images").
// The readers of pens, brushes, patterns and symbols are KvtBaseParser's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "render/StyleBlock.h"

class COXParserElement;
class HxXmlWriter;
class KvtBase;
class KvtBaseParser;
struct _ARCPEN;
struct _POLBRUSH;
struct _PNTPAT;

// ---- pictures ------------------------------------------------------------------

// How pictures are read and written: the image library installs these at
// start-up. Without them no picture loads and none is written.
struct KvtPictureHooks {
  // Reads the picture file by its extension into packed DIB bytes
  // (BITMAPINFOHEADER, palette, rows); false when it cannot.
  bool (*load)(const std::u16string& path, std::vector<uint8_t>& dib) = nullptr;
  // Writes packed DIB bytes to the path by its extension (".png"; ".tif" for
  // 1-bit pictures, with CCITT group 4 compression); false on failure.
  bool (*save)(const uint8_t* dib, size_t size, const std::u16string& path) = nullptr;
};
void KvtSetPictureHooks(const KvtPictureHooks& hooks);
KvtPictureHooks KvtGetPictureHooks();

// The writer's option that leaves pictures and symbols out of style elements.
inline constexpr const char16_t* kStyleXmlNoData = u"NoData";

// text with every character that is not printable, and every colon, slash,
// backslash and full stop, made an underscore; at most 1022 characters.
// Returns 1 when a character was replaced.
int MakeSafeFileName(const std::u16string& text, std::u16string& out);
// Saves a style entry's DIB as "<safe base>-<n>" in the writer's picture
// folder (PNG, or TIFF for 1 bit per pixel), n counting from 1 per base name
// and writer. The path written, or an empty text when it cannot be placed.
std::u16string WriteStylePicture(HxXmlWriter* writer, const StyleBlock& dib, const std::u16string& baseName);
// Saves the DIB under `name` (no extension) in the writer's picture folder;
// the path, or an empty text without a DIB, an output file or a folder.
std::u16string SavePictureBesideXml(HxXmlWriter* writer, const StyleBlock& dib, const std::u16string& name);
// The picture of an image document, named after the document's file (or its
// title), "-2", "-3", ... for later pictures of the same name.
std::u16string WriteImagePicture(HxXmlWriter* writer, const KvtBase& document, const StyleBlock& dib);

// ---- style elements --------------------------------------------------------------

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
