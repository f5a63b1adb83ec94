// Loading the built-in system palette and completing a table with its entries.
#include "style/SystemPalette.h"

#include <memory>
#include <mutex>

#include "style/RenderParams.h"
#include "util/EngineServices.h"
#include "util/HxResource.h"

namespace {

// When EngineServiceMissing returns, the null source is passed on, and CopyDefaultEntries then
// turns to the built-in palette.
SystemDefaultsSource SystemDefaultsService() {
  const SystemDefaultsSource source = EngineGetServices().SystemDefaults;
  if (!source) EngineServiceMissing("SystemDefaults");
  return source;
}

// Palettes may be loaded repeatedly and from several threads; call_once registers the resource a
// single time. The entry is static so that the pointer handed over stays valid.
void RegisterOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const HxResourceEntry entry = {u"SystemPalette", u"RenderParams-CPZ", kSystemPaletteCpz,
                                          kSystemPaletteCpzSize};
    HxRegisterResources(&entry, 1);
  });
}

}  // namespace

RenderParams* LoadSystemPalette() {
  RegisterOnce();
  std::unique_ptr<HxMemFile> file(HxLoadResourceFile(HxResModules(), u"SystemPalette", u"RenderParams-CPZ"));
  // The compressed form is preferred, and the plain one is tried only when it is not found.
  if (!file) file.reset(HxLoadResourceFile(HxResModules(), u"SystemPalette", u"RenderParams"));
  auto rp = std::make_unique<RenderParams>();
  if (!file) return rp.release();
  if (!rp->ReadBlock(file.get(), nullptr, nullptr, kRenderParamsPens | kRenderParamsBrushes | kRenderParamsPntPats))
    return nullptr;
  return rp.release();
}

// Adds the entries whose Range0 the target cannot find and leaves its own untouched. Bit 0 of
// flags skips the project's table.
void RenderParams::CopyDefaultEntries(RenderParams* target, int flags) {
  if (!target) return;
  RenderParams* source = nullptr;
  if (!(flags & 1)) {
    const SystemDefaultsSource fromProject = SystemDefaultsService();
    source = fromProject ? fromProject() : nullptr;
    // The project's table cannot complete itself: the loops below would add to the list they are
    // walking. The built-in palette takes its place.
    if (source == target) source = nullptr;
  }
  // Declared outside the block because source points into it until the last loop ends.
  std::unique_ptr<RenderParams> palette;
  if (!source) {
    palette.reset(LoadSystemPalette());
    source = palette.get();
  }
  if (!source) return;

  // Filling in defaults does not count as an edit, so a target that was unmodified is set back to
  // that at the end.
  const BOOL wasModified = target->IsModified();
  bool pensAdded = false;
  for (const ArcPenEntry& e : source->m_ArcPens) {
    if (FindArcPen(target, e.Record.Range0, 1)) continue;
    target->AddArcPens(&e.Record, 1, 0);
    pensAdded = true;
  }
  // Pens are kept sorted; a table that got none keeps its order untouched.
  if (pensAdded) target->RebuildArcPenIndex();
  for (const PolBrushEntry& e : source->m_PolBrushes)
    if (!FindPolBrush(target, e.Record.Range0, 1)) target->AddPolBrushes(&e.Record, 1, 0);
  for (const PntPatEntry& e : source->m_PntPats)
    if (!FindPntPat(target, e.Record.Range0, 1)) target->AddPntPats(&e.Record, 1, 0);
  if (!wasModified && target->IsModified()) target->SetModified(FALSE);
}
