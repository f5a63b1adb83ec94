// The editing-shape text element (Type 9) and the text pack that texts and
// shape layers carry; the sizing of a pack's heights under a project's text
// size limits.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "shape/EShapeElm.h"

class KvtMgr;

#pragma pack(push, 1)
// Text style, stored raw (120 bytes). bylayer: the layer's pack is used.
struct EShapeTextPack {
  float size[3] = {2.5f, 0.0f, 0.0f};
  uint8_t fix = 0;
  uint8_t frame = 0;
  uint8_t mask = 0;
  uint8_t shadow = 0;
  uint8_t bylayer = 1;
  uint8_t reserved[3] = {0, 0, 0};
  uint32_t col = 0xFF000000u;
  uint32_t col2 = 0xFFFFFFFFu;
  LOGFONTW font;

  // The default pack holds the default GUI font.
  EShapeTextPack();
  static int WriteXml(HxXmlWriter* writer, int depth, const EShapeTextPack& pack);
  static int ReadXml(const COXParserElement* element, EShapeTextPack& pack);
};
#pragma pack(pop)
static_assert(sizeof(EShapeTextPack) == 120);

class KvtEShapeText : public EShapeClonable<KvtEShapeText, KvtEShapeElm> {
public:
  explicit KvtEShapeText(int newIdentity);
  KvtEShapeText(const KvtEShapeText& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int GetBounds(_FRECT* box) override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;
  int HitTest(ESFindByPos& search) override;

  int ReadXml(const COXParserElement* element);
  // The pack reader that also takes the element's angle, align and direction.
  int ReadTextPack(const COXParserElement* element);
  // The text's box on the search's device (anchor top left, turned with the
  // second angle and the view): K0 below the anchor, K1 the anchor, K2 and K3
  // to the right. 1 on success; 0 without a view or device context.
  int GetTextBox(const ESFindByPos& search, _FPOINT out[4]) const;

  _FPOINT pos;
  std::u16string string;
  EShapeTextPack m_Pack;
  // The second is the rotation in degrees, counter-clockwise.
  float angle[2] = {0.0f, 0.0f};
  uint8_t align = 0;
  uint8_t direction = 0;
};

// What a project sets for the sizes of texts (its environment block).
struct EShapeTextLimits {
  double MinTextSize = 0.0;  // mm
  double MaxTextSize = 0.0;  // mm; 0: no maximum
  int MinTextFix = 0;
  int MaxTextFix = 0;
};

// Draws (draw non-zero) or measures a multi-line text character by
// character at (x, y) in device pixels: g the character height in pixels,
// pitch (> 0: each character takes it, half for a half-width one) and
// spacing between characters, the angle in degrees, alignment bits 0 centre
// and 1 right, 2 middle and 3 bottom; a halo in the colour when its top byte
// is non-zero, a shadow for a factor of 1 or more. The turned box's four
// corners when asked. At most 255 lines.
void EShapeDrawTextLines(HDC dc, double x, double y, const std::u16string& text, double g, double pitch,
                         double spacing, double angle, int align, COLORREF halo, double shadow, int draw,
                         _FPOINT corners[4]);

// The three pack sizes (mm) in pixels under the limits (none: unlimited).
// 1 when the height is above 0.
int EShapeTextPixelSize(const float size[3], double scale, int dpi, const EShapeTextLimits* limits, double out[3]);
