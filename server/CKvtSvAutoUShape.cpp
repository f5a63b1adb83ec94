// The overlay-shape members of "KvtSv1.Auto": AddLines, AddPos, AddCircle,
// AddSym, AddText, EraseAll and AddRect. Each appends one shape (AddPos a
// vertex of the last one); the pictures draw them after the map.
#include "server/CKvtSvAuto.h"
#include "server/ServerShared.h"
#include "util/HxFormat.h"

namespace {

enum : DISPID {
  // The ids count up from 67, so kAutoAddPos is 68 and kAutoAddRect 73. Inserting or reordering a
  // name shifts the ids after it.
  kAutoAddLines = 67, kAutoAddPos, kAutoAddCircle, kAutoAddSym, kAutoAddText, kAutoEraseAll, kAutoAddRect,
};

// VARIANT_TRUE is -1, not 1, hence the explicit choice.
void OverlayResult(VARIANT* r, bool v) { r->vt = VT_BOOL, r->boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// Sets *handled to false for an id it does not know and still returns S_OK, so the caller must
// look at the flag, not the HRESULT, to learn whether the member was served.
HRESULT CKvtSvAuto::CallOverlayMember(const DispMember& m, std::vector<VARIANT>& args, VARIANT* r, bool* handled) {
  *handled = true;
  const bool verbose = ServerDebugLevel() > 2;
  auto d = [&](size_t i) { return args[i].dblVal; };
  switch (m.id) {
    case kAutoAddLines:
      m_overlay.AddLines(args[0].lVal);
      if (verbose) SysPrint(HxFormat(u"ADDLINES %d", static_cast<int>(args[0].lVal)));
      OverlayResult(r, true);
      break;
    case kAutoAddPos: {
      // The overlay's own answer is passed on here, whereas the other adding members report true
      // without a check.
      const bool added = m_overlay.AddPos(d(0), d(1));
      if (verbose) SysPrint(HxFormat(u"ADDPOS %.1f %.1f", d(0), d(1)));
      OverlayResult(r, added);
      break;
    }
    case kAutoAddCircle:
      m_overlay.AddCircle(d(0), d(1), d(2));
      if (verbose) SysPrint(HxFormat(u"ADDCIRCLE %.1f %.1f %.1f", d(0), d(1), d(2)));
      OverlayResult(r, true);
      break;
    case kAutoAddSym:
      m_overlay.AddSym(d(0), d(1), args[2].lVal, d(3));
      if (verbose) SysPrint(HxFormat(u"ADDSYM %.1f %.1f %d", d(0), d(1), static_cast<int>(args[2].lVal)));
      OverlayResult(r, true);
      break;
    case kAutoAddText:
      m_overlay.AddText(d(0), d(1), args[2].bstrVal, d(3));
      OverlayResult(r, true);
      break;
    // Leaves the result VARIANT as it came, since no value is reported.
    case kAutoEraseAll: m_overlay.EraseAll(); break;
    case kAutoAddRect:
      m_overlay.AddRect(d(0), d(1), d(2), d(3));
      if (verbose) SysPrint(HxFormat(u"ADDRECT %.1f %.1f %.1f %.1f", d(0), d(1), d(2), d(3)));
      OverlayResult(r, true);
      break;
    default: *handled = false; break;
  }
  return S_OK;
}
