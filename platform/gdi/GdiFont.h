// Fonts as this layer keeps them: the logical description and a slot where the
// text layer hangs the face it resolves, so that a selected font is resolved once.
#pragma once

#include <memory>

#include "platform/gdi/GdiObject.h"

class GdiFont : public GdiObject {
 public:
  explicit GdiFont(const LOGFONTW& lf) : GdiObject(OBJ_FONT), m_lf(lf) {}
  static LOGFONTW DefaultLogFont(LONG lfHeight, const char16_t* face);

  const LOGFONTW& GetLogFont() const { return m_lf; }
  // The text layer's resolved face for this font (null until it sets one).
  std::shared_ptr<void> GetFace() const { return m_pFace; }
  void SetFace(std::shared_ptr<void> pFace) { m_pFace = std::move(pFace); }
  int Describe(int cb, void* pv) const;

 private:
  LOGFONTW m_lf;
  std::shared_ptr<void> m_pFace;
};

HFONT CreateFontIndirectW(const LOGFONTW* lplf);
