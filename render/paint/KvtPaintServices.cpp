/*
 * Supplies the default behaviour behind the painter's service calls. Display modes, fills, strokes
 * and keywords are forwarded to the code that does the work, while project queries check for a
 * missing project and then read its members. The symbol calls answer 0, which tells the caller
 * that nothing was drawn. KvtPaintGetServices is the way in: it returns the object set on the
 * engine's service record, or reports the gap and falls back to one shared default object.
 */
#include "render/paint/KvtPaintServices.h"

#include "draw/StyleRectFill.h"
#include "print/PageKeywords.h"
#include "project/KvtMgr.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintSession.h"
#include "util/EngineServices.h"

int KvtPaintServices::ReadProjectDispMode(KvtMgr* project, int captureVisible, PaintDispMode& out) {
  return ReadProjectPaintDispMode(project, captureVisible, out);
}

// The leading :: selects the global function; without it the call would find this member and
// recurse. ExpandPageKeywords below depends on the same qualifier.
void KvtPaintServices::FillRectWithPolBrush(PaintCanvas& canvas, const _POLBRUSH* brush, const RECT& rect) {
  ::FillRectWithPolBrush(canvas, brush, rect);
}

void KvtPaintServices::StrokeSmoothPolylines(PaintCanvas& canvas, const CanvasPath& lines) {
  canvas.StrokePath(lines, CanvasStroke::DevicePen(true));
}

std::u16string KvtPaintServices::ExpandPageKeywords(const std::u16string& text, KvtMgr* project, double scaleDenomi) {
  PageKeywordSource source;
  source.currentScaleDenomi = scaleDenomi;
  if (project) {
    source.hasProject = true;
    source.projectTitle = project->GetTitle();
    // Without a frame on the base layer, the base scale keeps the value the source was built with.
    if (const CoordInfo* base = PaintSession::SourceOf(project->GetBaseLayer()).Frame())
      source.baseScaleDenomi = base->GetScaleDenomi();
  }
  return ::ExpandPageKeywords(text, source);
}
int KvtPaintServices::GetScreenOverlays(KvtMgr* project, std::vector<PaintScreenOverlay*>& out) {
  if (!project) return 0;
  std::vector<KvtScreenOverlay*> overlays;
  project->GetScreenOverlays(overlays);
  for (KvtScreenOverlay* overlay : overlays)
    if (overlay) out.push_back(overlay);
  // The count is that of the project's list, so null entries skipped above are included.
  return static_cast<int>(overlays.size());
}
int KvtPaintServices::CountWvecLayers(KvtMgr* project) {
  const KvtWaLine* set = project ? project->GetWaLine() : nullptr;
  return set ? set->CountLayers() : 0;
}
int KvtPaintServices::GetWvecMode(KvtMgr* project) {
  const KvtWaLine* set = project ? project->GetWaLine() : nullptr;
  return set ? set->GetLayerOrder() : 0;
}
int KvtPaintServices::HasVectorTiles(KvtMgr* project) {
  const KvtCJBK* bk = project ? project->GetCJBK() : nullptr;
  return bk && bk->m_nVectorLayers != 0 ? 1 : 0;
}
void KvtPaintServices::BindLineSymbols(KvtPaint*) {}
int KvtPaintServices::NeedsSymbolDraw(const PaintDrawContext&, int) { return 0; }
int KvtPaintServices::DrawLineSymbol(const PaintDrawContext&, int, const _FPOINT*, int, int) { return 0; }
int KvtPaintServices::DrawPntSymbol(const PaintDrawContext&, int, const _FPOINT&, double, int) { return 0; }
int KvtPaintServices::GetPntSymbolExtent(const PaintDrawContext&, int, const _FPOINT&, _FRECT& out) {
  // Cleared so that the caller does not go on with a rectangle from an earlier call.
  out = _FRECT();
  return 0;
}
int KvtPaintServices::DrawPolSymbol(const PaintDrawContext&, int, int, double, int) { return 0; }
int KvtPaintServices::DrawLineSample(PaintCanvas&, const RECT&, int, const POINT*, int, int) { return 0; }
int KvtPaintServices::DrawPntSample(PaintCanvas&, const RECT&, int, int) { return 0; }
int KvtPaintServices::DrawPolSample(PaintCanvas&, const RECT&, int, int) { return 0; }

KvtPaintServices& KvtPaintDefaultServices() {
  // Built on the first call and shared by all callers afterwards.
  static KvtPaintServices defaults;
  return defaults;
}

KvtPaintServices& KvtPaintGetServices() {
  if (KvtPaintServices* services = EngineGetServices().Paint) return *services;
  EngineServiceMissing("Paint");
  return KvtPaintDefaultServices();
}
