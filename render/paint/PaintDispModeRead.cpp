// The painter's copies of display modes, read from the display-mode
// documents of the project library.
#include <cstring>
#include <vector>

#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "render/paint/PaintDispMode.h"

namespace {

// TakeModeRecord copies the display blocks as raw bytes, kDispBlockSize at a time; a record of
// another size would be cut short or read past its end.
static_assert(sizeof(_DISPFLAGS) == kDispBlockSize);

void TakeModeRecord(const _DISPMODE& m, PaintDispMode& out) {
  out.Grid = m.Grid;
  out.Wai = m.Wai;
  out.WaLine = m.WaLine;
  out.BkPicture = m.BkPicture;
  out.ChukiAlign = m.ChukiAlign;
  out.BkColor = m.BkColor;
  out.Union = m.Union;
  // Some switches change name on the way: TileMode becomes VectorTileLevel here, and GridAxisStyle
  // becomes GridLabelSize below.
  out.VectorTileLevel = m.TileMode;
  out.SemiCoordConv = m.SemiCoordConv;
  out.HideBpos = m.HideBpos;
  out.ScaleBar2 = m.ScaleBar2;
  out.GridCross = m.GridCross;
  out.GridCoord = m.GridCoord;
  out.GridAuto = m.GridAuto;
  out.GridType = m.GridType;
  out.GridLabelPos = m.GridLabelPos;
  out.GridLabelSize = m.GridAxisStyle;
  out.GridSpace = m.GridSpace;
  out.BackProject = m.BackProject;
  out.HMeshLabelMask = m.MeshLabelMask;
  out.DKShapeDisp = m.DKShapeDisp;
  std::memcpy(out.Foreground, &m.Foreground, kDispBlockSize);
  std::memcpy(out.Background, &m.Background, kDispBlockSize);
  out.DrawLayerMode = m.DrawLayerMode;
  out.QuickShape = m.QuickShape;
  out.DKShapeDisp = m.DKShapeDisp;
  out.EditShape = m.EditShapeDisp;
}

// Status 1 shows the layer, 2 hides it, any other value leaves the layer's own (-1).
PaintLayerDispEntry EntryOf(const LayerDispMode& r) {
  PaintLayerDispEntry e;
  e.Title = r.m_strTitle;
  e.Visible = r.m_nStatus == 1 ? 1 : r.m_nStatus == 2 ? 0 : -1;
  // The renderer names follow the kind index (node, arc, polygon, point); mesh cells, kind 4, have
  // none.
  e.NodeRender = r.m_strRender[0];
  e.ArcRender = r.m_strRender[1];
  e.PolRender = r.m_strRender[2];
  e.PntRender = r.m_strRender[3];
  // Disp and Fields in the painter's entry are arrays of five, so kDispKindCount must not exceed
  // 5.
  for (int k = 0; k < kDispKindCount; ++k) {
    for (int bk = 0; bk < 2; ++bk) e.Disp[k][bk] = r.Disp(k, bk);
    for (const LayerDispField& f : r.m_Fields[static_cast<size_t>(k)])
      e.Fields[k].push_back(PaintLayerDispField{f.Name, f.DispKeyF, f.DispKeyB, f.RenderKey, f.RenderSubKey, f.Type,
                                                f.Order});
  }
  e.ImageDisp = r.m_BkImage.Disp;
  e.ImageDispLevel = r.m_BkImage.Level;
  return e;
}

}  // namespace

void ReadPaintDispMode(KvtDispMode& source, PaintDispMode& out) {
  // Starts from the defaults, so a reused out keeps no old layers: the loop below only appends.
  out = PaintDispMode();
  TakeModeRecord(*source.GetModeRecord(), out);
  source.GetDrawOrder(out.DrawOrder);
  // Null records are skipped, so an index into Layers need not equal the document's index.
  for (int i = 0, n = source.GetLayerDispCount(); i < n; ++i)
    if (const LayerDispMode* r = source.GetLayerDispMode(i)) out.Layers.push_back(EntryOf(*r));
}

int ReadProjectPaintDispMode(KvtMgr* project, int captureVisible, PaintDispMode& out) {
  KvtDispMode* own = project ? project->GetDispMode() : nullptr;
  // Returns before out is touched, so the caller's copy keeps its earlier contents.
  if (!own) return 0;
  // Needed even for a capture, which replaces the layer list alone; switches, display blocks and
  // draw order still come from the project's mode.
  ReadPaintDispMode(*own, out);
  if (!captureVisible) return 1;
  // A capture of the visible layers made here rather than in the project's display mode.
  std::vector<LayerDispMode> records;
  KvtDispMode::CaptureLayers(project, 1, records);
  // Without this the stored entries would stay in front of the captured ones, and
  // FindLayerDispMode, which returns the first match, would still find them.
  out.Layers.clear();
  for (const LayerDispMode& record : records) out.Layers.push_back(EntryOf(record));
  return 1;
}
