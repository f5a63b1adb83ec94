// Fonts and string formats of the GDI+ layer, over the text layer's faces.
#pragma once

#include <memory>

#include "platform/gdiplus/GdipTypes.h"

class TextFace;

namespace Gdiplus {

class Font {
 public:
  Font(HDC hdc, const LOGFONTW* lf);
  Font(HDC hdc, HFONT hfont);
  explicit Font(HDC hdc);  // the font selected into the context
  // An em size in a unit (points at 96 dots per inch), a FontStyle combination.
  Font(const WCHAR* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font* Clone() const { return new Font(*this); }
  Status GetLastStatus() const { return m_last; }
  BOOL IsAvailable() const { return m_face != nullptr; }
  REAL GetSize() const;
  Status GetLogFontW(LOGFONTW* lf) const;
  const std::shared_ptr<const TextFace>& Face() const { return m_face; }

 private:
  void Open(const LOGFONTW& lf);
  std::shared_ptr<const TextFace> m_face;
  Status m_last = Ok;
};

class StringFormat {
 public:
  explicit StringFormat(INT flags = 0) : m_flags(flags) {}
  static const StringFormat* GenericDefault();
  static const StringFormat* GenericTypographic();
  StringFormat* Clone() const { return new StringFormat(*this); }
  Status SetAlignment(StringAlignment a) { m_align = a; return Ok; }
  StringAlignment GetAlignment() const { return m_align; }
  Status SetLineAlignment(StringAlignment a) { m_lineAlign = a; return Ok; }
  StringAlignment GetLineAlignment() const { return m_lineAlign; }
  Status SetFormatFlags(INT flags) { m_flags = flags; return Ok; }
  INT GetFormatFlags() const { return m_flags; }
  // The default format keeps a sixth of the em free before and after each
  // line (GDI+'s padding); the typographic one draws the glyphs flush.
  bool IsTypographic() const { return m_typographic; }

 private:
  INT m_flags;
  bool m_typographic = false;
  StringAlignment m_align = StringAlignmentNear;
  StringAlignment m_lineAlign = StringAlignmentNear;
};

}  // namespace Gdiplus
