// CKvtSvAutoEx attribute answers: tips, inquiry texts and related files at
// a map position, through the attribute answer functions.
#include <mutex>
#include <shared_mutex>

#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "server/AttrAnswers.h"
#include "server/AutoExCall.h"
#include "server/QSCache.h"
#include "shape/QShape.h"

// The query borrows the project, the layer flags and the temporary-file list by pointer. The
// callers below therefore lock the project first and use the query up before the lock ends.
AttrQuery CKvtSvAutoEx::MakeAttrQuery() {
  UpdateScaleDenomi();
  AttrQuery q;
  q.project = m_pMgr;
  q.mode = DispMode()->GetModeRecord();
  q.scaleDenomi = m_fScaleDenomi;
  q.layerShow = &m_LayerShow;
  const double w = m_rcOut.x2 - m_rcOut.x1, h = m_rcOut.y2 - m_rcOut.y1;
  // An empty output rectangle would divide by zero, so the query then keeps its default pixel
  // sizes. A view 1000 wide on 500 pixels gives 2 map units per pixel.
  if (w > 0 && h > 0) {
    q.mapPerPixelX = m_View.width / w;
    q.mapPerPixelY = m_View.height / h;
  }
  q.tempFolder = m_strTempFolder;
  q.tempFiles = &m_TempFiles;
  return q;
}

namespace {

// One quick-shape pass of a tip: the object's set (4) under its entry's
// lock held shared, or the project's own set (2).
int AutoExShapeTip(CKvtSvAutoEx& o, int which, const _FPOINT& p, double pixels, _FPOINT& pos,
                   std::u16string& text) {
  KvtQShape* set = which == 4 ? o.m_QShape.set : (o.GetCurrentMgr() ? o.GetCurrentMgr()->GetQShape() : nullptr);
  // -1 tells "no set at all" apart from 0, "nothing hit or no text".
  if (!set) return -1;
  QSCache* entry = which == 4 ? QShapeEntry(o.m_QShape) : nullptr;
  // Declared outside the `if` so that the lock lasts until the text has been copied out of the
  // set.
  std::shared_lock<std::shared_mutex> reading;
  if (entry) reading = std::shared_lock<std::shared_mutex>(entry->UseLock());
  _FPOINT hit;
  const int k = QShapeHitTest(o.m_QShape, set, p, pixels, &hit);
  if (k <= 0) return 0;
  const QShapeElm* elm = set->GetElm(k);  // the hit test answers the 1-based position
  if (!elm || elm->Memo.Text.empty()) return 0;
  pos = hit;
  text = elm->Memo.Text;
  return 1;
}

}  // namespace

void AutoExAttrTip(AutoExCall& c) {
  // The hit test reads the view from m_QShape, so its transform, rectangle and scale are all
  // refreshed before the answer is asked for.
  c.o.UpdateTransform();
  c.o.m_QShape.affine = *c.o.m_pAffine;
  c.o.m_QShape.rcOut = c.o.m_rcOut;
  AutoExLock lock = c.o.LockMgr();
  const AttrQuery q = c.o.MakeAttrQuery();
  c.o.m_QShape.scaleDenomi = q.scaleDenomi;
  CKvtSvAutoEx& o = c.o;
  c.Text(GetAttrTipAnswer(q, c.D(0), c.D(1), c.D(2), c.L(3),
                          [&o](int which, const _FPOINT& p, double pixels, _FPOINT& pos, std::u16string& text) {
                            return AutoExShapeTip(o, which, p, pixels, pos, text);
                          }));
}

void AutoExAttrInq(AutoExCall& c) {
  AutoExLock lock = c.o.LockMgr();
  if (!c.o.GetCurrentMgr()) return c.Text(u"");
  const AttrQuery q = c.o.MakeAttrQuery();
  // The sixth argument is optional; a call with five searches with 0.
  const int search = c.a.size() > 5 ? c.L(5) : 0;
  c.Text(AttrInqStrEx(q, c.L(0), c.D(1), c.D(2), c.L(3), c.L(4), search));
}

void AutoExRelFile(AutoExCall& c) {
  AutoExLock lock = c.o.LockMgr();
  if (!c.o.GetCurrentMgr()) return c.Text(u"");
  const AttrQuery q = c.o.MakeAttrQuery();
  c.Text(GetRelFilePath(q, c.L(0), c.L(1), c.L(2), c.L(3), c.L(4)));
}

// A result type not listed leaves `r` untouched.
void AutoExFailureValue(const DispMember& m, VARIANT* r) {
  switch (m.result) {
    case VT_R8: ResultR8(r, 0.0); break;
    case VT_BOOL: ResultBool(r, FALSE); break;
    case VT_BSTR: case VT_VARIANT: ResultText(r, u""); break;
    case VT_I4: ResultI4(r, 0); break;
    default: break;
  }
}
