// printPDF of CKvtSvAutoEx: the print job prints the object's current view
// with what the object shows on it (its display mode, show maps, positions
// and route, marks and quick shapes; markers and the auxiliary image stay on
// screen pictures).
#include <mutex>
#include <shared_mutex>

#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "server/AutoExCall.h"
#include "server/PrintRenderHost.h"
#include "server/QSCache.h"
#include "server/QShapeMethods.h"
#include "server/SvPrintPdf.h"
#include "util/HxFormat.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace {

class AutoExPrintHost final : public PrintRenderHost {
public:
  explicit AutoExPrintHost(CKvtSvAutoEx& o) : m_o(o) {}
  KvtMgr* GetPrintProject() override { return m_o.GetCurrentMgr(); }
  HxRotRect GetPrintView() const override { return m_o.m_View; }
  void PrintRender(KvtPaint* painter) override {
    // A shared quick-shape set is drawn under its entry's lock held shared,
    // as on screen pictures.
    QSCache* entry = QShapeEntry(m_o.m_QShape);
    std::shared_lock<std::shared_mutex> shapes;
    if (entry) shapes = std::shared_lock<std::shared_mutex>(entry->UseLock());
    painter->SetView(m_o.m_QShape.set, nullptr, m_o.m_QShape.local.get(), QShapeLocalRenderParams(), 0);
    if (KvtDispMode* mode = m_o.DispMode()) {
      painter->SetDispMode(mode);
      m_o.ObjectLog(20, HxFormat(u"Print DispMode : %s Q(%d)", mode->GetTitle().c_str(),
                                 mode->GetModeRecord()->QuickShape ? 1 : 0));
    }
    painter->SetLayerShowMap(m_o.m_LayerShow);
    painter->SetLayerShowIdMap(m_o.m_SlotShow);
    painter->SetWaiLevelShowMap(m_o.m_LevelShow);
    // The positions and the route, as on screen pictures; the painter keeps
    // pointers to them until it has painted.
    AutoExHighlights highlights = m_o.Highlights();
    AutoExHandHighlights(*painter, highlights);
    painter->SetFlagMarks(&m_o.m_FlagMarks);
    painter->Paint(1);
  }
  void PrintLog(int level, const std::u16string& line) override { m_o.ObjectLog(level, line); }

private:
  CKvtSvAutoEx& m_o;
};

}  // namespace

int AutoExPrintPdf(AutoExCall& c) {
  // The whole job runs under the held project's entry lock: the job reads
  // the project's frame and layers before and while it draws.
  AutoExLock lock = c.o.LockMgr();
  AutoExPrintHost host(c.o);
  // The page names the file: it is written only inside the project's folder
  // tree or the object's temporary folder (the road's print purpose).
  // The road holds the file's folder open: the print lands in the folder it
  // checked, and replaces only a PDF (or picture) of the kind it writes.
  std::u16string target = c.S(0);
  HxRoadFile file;
  if (!target.empty()) {
    KvtMgr* project = c.o.GetCurrentMgr();
    int refusal = 0;
    file = HxRoadOpen(target, HxRoadPurpose::kWritePrint,
                      {project ? project->GetPathName() : std::u16string(), c.o.m_strTempFolder}, &refusal,
                      HxRoadKind::kPicture);
    if (!file) {
      host.PrintLog(1, HxFormat(u"printPDF: %s refused: %s (%d).", target.c_str(), HxRoadRefusalText(refusal),
                                refusal));
      return 0;
    }
    target = file.WidePath();
  }
  return static_cast<int>(SvPrintPdf(host, target, c.D(1), c.L(2), c.D(3), c.D(4), c.L(5), c.L(6), c.S(7)));
}
