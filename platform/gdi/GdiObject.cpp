/*
 * Decides when a drawing object is freed and answers the calls that take any kind of handle. A
 * handle is a plain pointer to its object. While something holds the object, a delete request only
 * sets a flag, and the Release that drops the last hold frees it. Stock objects are built together
 * on first use and ignore holds and delete requests.
 */
#include "platform/gdi/GdiObject.h"

#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBrush.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiPalette.h"
#include "platform/gdi/GdiPen.h"

void GdiObject::Hold() {
  if (!m_bStock) m_nHolds.fetch_add(1, std::memory_order_relaxed);
}

// Only the call that takes the count from 1 to 0 looks at the delete flag. The object may be gone
// on return, so the caller must not touch it afterwards.
void GdiObject::Release() {
  if (m_bStock) return;
  if (m_nHolds.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_bDeletePending.load()) delete this;
}

void GdiObject::RequestDelete() {
  if (m_bStock) return;
  m_bDeletePending.store(true);
  if (m_nHolds.load(std::memory_order_acquire) == 0) delete this;
}

// TRUE means the request was accepted, not that the memory is freed: a held object lives on until
// its last Release, and a stock object stays.
BOOL DeleteObject(HGDIOBJ h) {
  if (!h) return FALSE;
  h->RequestDelete();
  return TRUE;
}

namespace {

struct StockObjects {
  GdiBrush whiteBrush{BS_SOLID, RGB(255, 255, 255), 0};
  GdiBrush ltgrayBrush{BS_SOLID, RGB(192, 192, 192), 0};
  GdiBrush grayBrush{BS_SOLID, RGB(128, 128, 128), 0};
  GdiBrush dkgrayBrush{BS_SOLID, RGB(64, 64, 64), 0};
  GdiBrush blackBrush{BS_SOLID, RGB(0, 0, 0), 0};
  GdiBrush nullBrush{BS_NULL, 0, 0};
  GdiBrush dcBrush{BS_SOLID, RGB(255, 255, 255), 0};
  GdiPen whitePen{PS_SOLID, 1, RGB(255, 255, 255)};
  GdiPen blackPen{PS_SOLID, 1, RGB(0, 0, 0)};
  GdiPen nullPen{PS_NULL, 1, 0};
  GdiPen dcPen{PS_SOLID, 1, RGB(0, 0, 0)};
  GdiFont systemFont{GdiFont::DefaultLogFont(-16, u"System")};
  GdiFont guiFont{GdiFont::DefaultLogFont(-12, u"MS UI Gothic")};
  GdiPalette defaultPalette{GdiPalette::DefaultEntries()};

  // The objects are members of one static struct and don't come from new, so they must never reach
  // `delete this`. A stock object added above has to be listed here too.
  StockObjects() {
    for (GdiObject* o : std::initializer_list<GdiObject*>{
             &whiteBrush, &ltgrayBrush, &grayBrush, &dkgrayBrush, &blackBrush, &nullBrush, &dcBrush,
             &whitePen, &blackPen, &nullPen, &dcPen, &systemFont, &guiFont, &defaultPalette})
      o->MarkStock();
  }
};

const StockObjects& Stock() {
  static StockObjects s;
  return s;
}

}  // namespace

HGDIOBJ GetStockObject(int i) {
  // The static itself isn't const, so the cast is allowed; callers get ordinary handles that are
  // shared by the whole program.
  auto& s = const_cast<StockObjects&>(Stock());
  switch (i) {
    case WHITE_BRUSH: return &s.whiteBrush;
    case LTGRAY_BRUSH: return &s.ltgrayBrush;
    case GRAY_BRUSH: return &s.grayBrush;
    case DKGRAY_BRUSH: return &s.dkgrayBrush;
    case BLACK_BRUSH: return &s.blackBrush;
    case NULL_BRUSH: return &s.nullBrush;
    case DC_BRUSH: return &s.dcBrush;
    case WHITE_PEN: return &s.whitePen;
    case BLACK_PEN: return &s.blackPen;
    case NULL_PEN: return &s.nullPen;
    case DC_PEN: return &s.dcPen;
    case SYSTEM_FONT: return &s.systemFont;
    case DEFAULT_GUI_FONT: return &s.guiFont;
    case DEFAULT_PALETTE: return &s.defaultPalette;
    default: return nullptr;
  }
}

DWORD GetObjectType(HGDIOBJ h) { return h ? h->GetType() : 0; }

// The type tag picks the cast, so it must match the real class; both pen types are GdiPen. A
// negative size or an unlisted type gives 0.
int GetObjectW(HGDIOBJ h, int cb, void* pv) {
  if (!h || cb < 0) return 0;
  switch (h->GetType()) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return static_cast<GdiPen*>(h)->Describe(cb, pv);
    case OBJ_BRUSH: return static_cast<GdiBrush*>(h)->Describe(cb, pv);
    case OBJ_FONT: return static_cast<GdiFont*>(h)->Describe(cb, pv);
    case OBJ_BITMAP: return static_cast<GdiBitmap*>(h)->Describe(cb, pv);
    case OBJ_PAL: return static_cast<GdiPalette*>(h)->Describe(cb, pv);
    default: return 0;
  }
}
