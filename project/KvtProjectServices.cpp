/*
 * Gives tables, layers, shapes and images a way to ask their project for checks, paths, styles,
 * number formats and undo records without depending on the project class. The answers come from
 * service objects that hold no data of their own: a call brings the project, or an item whose
 * project is looked up, and a missing project gets a neutral answer such as null, 0 or an empty
 * string. The objects are built on first use, and their addresses go into one EngineServices
 * record together with hooks of the image, PDF and archive code. That record takes effect only
 * when it is set as a whole, so this has to happen before anything relies on its entries.
 */
#include "project/KvtProjectServices.h"

#include <algorithm>

#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbServices.h"
#include "db/KvtMemoDocs.h"
#include "doc/KvtArchiveHook.h"
#include "doc/KvtBaseXml.h"
#include "doc/PrintFrameRecord.h"
#include "doc/KvtProtect.h"
#include "elev/HWMeshHttpRange.h"
#include "elev/KvtHWMesh.h"
#include "elev/TinPointTriangulation.h"
#include "image/KvtImage.h"
#include "image/KvtImageHooks.h"
#include "image/KvtWTiff.h"
#include "image/RasterBilevelTiff.h"
#include "image/RasterPictureHooks.h"
#include "image/RasterWicBridge.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerBkImageKvt.h"
#include "layer/ops/WholeLayerOps.h"
#include "pdf/PdfImageHooks.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/KvtMgrSlotSet.h"
#include "project/KvtSysEnv.h"
#include "project/KvtUndo.h"
#include "project/ops/PaintViewOnThread.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"
#include "project/ops/RenderParamsLookup.h"
#include "shape/QShape.h"
#include "shape/EShapeServices.h"
#include "shape/EShapeText.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "style/SystemPalette.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/EngineServices.h"
#include "util/net/HxOpenUrl.h"

namespace {

// The project's own document-level checks; both check enums share values.
BOOL CheckProject(KvtMgr* project, int check, int level) {
  // A table or layer that belongs to no project has no document-level rule to break, so each check
  // passes.
  if (!project) return TRUE;
  switch (check) {
    case kDbCheckEditable: return project->IsEditable(level);
    case kDbCheckEditable2: return project->IsEditable2(level);
    case kDbCheckView: return project->CheckViewLevel(level);
    case kDbCheckEdit: return project->CheckEditLevel(level);
    case kDbCheckEdit2: return project->CheckEditLevel2(level);
    // The admin check has no case of its own and shares this branch with any value not listed
    // above. A check added to the enums therefore needs its own case, or it is answered as an
    // admin question.
    default: return project->CheckAdminLevel(level);
  }
}
// Layers pass their own enum through the same int parameter, while the switch names only the table
// constants. The assertion compares the admin and view values; the editable and edit values have
// to be kept equal by hand when either enum changes.
static_assert(int(kDbCheckAdmin) == int(kLayerCheckAdmin) && int(kDbCheckView) == int(kLayerCheckView));

void MarkModified(KvtMgr* project) {
  if (project) project->SetModified(TRUE);
}

// A null project and a project without a path give the same empty string, so a caller cannot tell
// the two apart from the result.
std::u16string ProjectPath(const KvtMgr* project) { return project ? project->GetPathName() : std::u16string(); }

// What a deferred member's stored path is found against: the project's path,
// else the file the project was last read from.
std::u16string DeferredBasePath(const KvtMgr* project) {
  // The null test can wait until the return line because ProjectPath already accepts null. A null
  // project then falls to the second branch and yields the empty path.
  const std::u16string path = ProjectPath(project);
  return path.empty() && project ? project->GetLastIoPath() : path;
}

// The projects of the tree `from` belongs to: its topmost parent and every
// sub-project below it (a damaged loop of parents ends the walk).
void CollectTree(KvtMgr* project, std::vector<KvtMgr*>& out) {
  // The output list doubles as the record of visited projects, which ends both loops and repeated
  // visits, and the same test drops a null sub-project. A project is added before its children: a
  // top T with children A and B, where A has a child A1, gives T, A, A1, B. FindProjectInTree
  // depends on this order.
  if (!project || std::find(out.begin(), out.end(), project) != out.end()) return;
  out.push_back(project);
  for (int i = 0; i < project->GetSubProjectCount(); ++i) CollectTree(project->GetSubProject(i, 1), out);
}

KvtMgr* TopOf(KvtMgr* project) {
  // With a damaged chain where A's parent is B and B's parent is A, a start at A records A and B,
  // comes back to A and stops there, so the result is some member of the loop instead of an
  // endless walk. Null in gives null out.
  std::vector<KvtMgr*> seen;
  while (project && std::find(seen.begin(), seen.end(), project) == seen.end()) {
    seen.push_back(project);
    KvtMgr* parent = project->GetMgr();
    // A project without a parent, or one that names itself as parent, is the top.
    if (!parent || parent == project) break;
    project = parent;
  }
  return project;
}

// The caption of a style entry of the kind (1 pen, 3 brush, 2 or 4 point pattern).
std::u16string EntryCaption(RenderParams* rp, int kind, int key) {
  if (!rp) return {};
  if (kind == 1) {
    // The entry stays the property of the parameter set; the caption is copied into a string, so
    // the answer does not depend on the set living on. The two branches below do the same.
    const _ARCPEN* e = RenderParams::FindArcPen(rp, key, 1);
    return e ? std::u16string(e->Caption) : std::u16string();
  }
  if (kind == 3) {
    const _POLBRUSH* e = RenderParams::FindPolBrush(rp, key, 1);
    return e ? std::u16string(e->Caption) : std::u16string();
  }
  if (kind == 2 || kind == 4) {
    const _PNTPAT* e = RenderParams::FindPntPat(rp, key, 1);
    return e ? std::u16string(e->Caption) : std::u16string();
  }
  return {};
}

// The answer of one of the project's members, `none` without a project: the
// services' plain forwarders all go this one way.
template <class R, class Member, class... Args>
R AskProject(KvtMgr* project, R none, Member member, const Args&... args) {
  // The member arrives as a pointer, and default arguments do not travel with one, so callers must
  // spell out each argument. An overloaded method cannot be passed by its bare name, as its type
  // could not be deduced. The cast turns the method's own return type into R, which is otherwise
  // taken from the type of `none`.
  return project ? static_cast<R>((project->*member)(args...)) : none;
}

// A layer edit recorded in the project's undo store (the layers' change log);
// 0 without a project.
template <class... Params, class... Args>
int LogUndo(KvtMgr* project, int (UndoBuffer::*record)(Params...), Args... args) {
  // Two separate packs are deduced, one from the recorder's signature and one from the values
  // passed, so the arguments convert as in an ordinary call even where their types differ
  // slightly. A single shared pack would fail to compile on such a difference.
  return project ? (project->GetUndoBuffer()->*record)(args...) : 0;
}

// What attribute tables ask of projects. Some questions concern one project, others walk all the
// projects that KvtMgr lists.
class ProjectDbServices : public KvtDbServices {
public:
  BOOL ProjectCheck(KvtMgr* project, int check, int level) override { return CheckProject(project, check, level); }
  void MarkProjectModified(KvtMgr* project) override { MarkModified(project); }
  KvtDb* FindDbInProject(KvtMgr* project, const std::u16string& pathOrTitle) override {
    // The result type is written out because a bare nullptr would make R the type of nullptr
    // itself, to which a table pointer cannot be cast.
    return AskProject<KvtDb*>(project, nullptr, &KvtMgr::FindDb, pathOrTitle.c_str());
  }
  KvtDb* FindDbByNameInProject(KvtMgr* project, const std::u16string& title) override {
    return AskProject<KvtDb*>(project, nullptr, &KvtMgr::FindDbByName, title.c_str());
  }
  // Appends to the caller's list without clearing it. Layers that offer no table owner are left
  // out, so the number added can be smaller than the number of layers.
  void ListAllLayers(std::vector<KvtDbOwner*>& layers) override {
    std::vector<KvtMgr*> projects;
    KvtMgr::GetAllProjects(projects);
    for (KvtMgr* project : projects) {
      std::vector<KvtLayer*> all;
      project->GetLayerFolder()->CollectAll(all);
      for (KvtLayer* layer : all)
        if (KvtDbOwner* owner = layer->GetDbOwner()) layers.push_back(owner);
    }
  }
  // Works in two passes: the first picks the slots and adds up their entries, the second loads and
  // visits the layers one at a time. The total must be known before the first progress step.
  // Returns 0 only when the progress object stops the walk, and 1 otherwise, even if nothing was
  // visited.
  int VisitSlotSetLayers(const std::function<void(KvtDbOwner*)>& visit, HxProgress* progress) override {
    std::vector<KvtMgr*> projects;
    KvtMgr::GetAllProjects(projects);
    std::vector<KvtWvecSlot*> slots;
    int total = 0;
    for (KvtMgr* project : projects) {
      KvtWaLine* sets = project->GetWaLine();
      for (int i = 0; sets && i < sets->GetSlotCount(); ++i) {
        KvtWvecSlot* slot = sets->GetSlot(i);
        // Hidden and empty slots are dropped here, before the total is formed, so they do not
        // distort the progress.
        if (!slot || slot->GetCount() == 0 || !slot->IsVisible()) continue;
        slots.push_back(slot);
        total += slot->GetCount();
      }
    }
    int done = 0;
    for (KvtWvecSlot* slot : slots) {
      // The running number advances in the loop header, so entries skipped by `continue` still
      // count. Two slots with 3 and 2 entries give a total of 5, and `done` runs from 0 to 4
      // across both slots.
      for (int e = 0; e < slot->GetCount(); ++e, ++done) {
        const _KvtLayerInfoSt* entry = slot->GetLayerInfo(e);
        if (!entry || entry->Status == 0) continue;
        // A nonzero answer from Step means stop. Layers visited up to then are not undone, so the
        // caller has to treat its collected results as partial.
        if (progress && progress->Step(done, total)) return 0;
        // The reference keeps the layer alive while its tables are read.
        const std::shared_ptr<KvtLayer> layer = slot->LoadLayer(e);
        // The reference ends with this entry, so a visitor must not keep the owner pointer after
        // it returns unless it holds the layer by other means. An entry whose layer does not load
        // is passed over without ending the walk.
        if (KvtDbOwner* owner = layer ? layer->GetDbOwner() : nullptr) visit(owner);
      }
    }
    return 1;
  }
  std::u16string GetLayerItemPath(KvtBase* layer) override {
    // The project is taken from the layer itself and the path is found by the layer's id in that
    // project's folder tree. A layer outside any project has an empty path.
    KvtMgr* project = layer ? layer->GetMgr() : nullptr;
    return project ? project->GetLayerFolder()->GetItemPath(layer->GetId()) : std::u16string();
  }
  std::u16string GetTableItemPath(KvtBase* table) override {
    KvtMgr* project = table ? table->GetMgr() : nullptr;
    return project ? project->GetDbFolder()->GetItemPath(table->GetId()) : std::u16string();
  }
  std::u16string GetProjectKeyString(KvtMgr* project, const std::u16string& key) override {
    return AskProject(project, std::u16string(), &KvtMgr::GetKeyString, key.c_str(), nullptr);
  }
  // The current layer is compared by its id, so a layer of another project
  // never counts.
  int IsProjectBaseLayer(KvtMgr* project, KvtBase* layer) override {
    // The owner test must come before the id test: layer 7 of one project would otherwise be taken
    // for the base layer when the asking project's base layer also has id 7.
    if (!project || !layer || layer->GetMgr() != project) return 0;
    return project->IsBaseLayer(layer->GetId(), 0) ? 1 : 0;
  }
  // The scale denominator and rotation (degrees) of the view a painter of
  // this thread draws the project with, else those stored with the project.
  double GetDispScaleDenomi(KvtMgr* project) override {
    // While this thread paints the project at 1:2500, the answer is 2500 even if 1:10000 is stored
    // with it. Rotation is fetched through the same call below, so scale and rotation describe the
    // same view.
    double scale = 0.0, rotation = 0.0;
    if (KvtPrjPaintViewOf(project, scale, rotation)) return scale;
    return AskProject(project, 0.0, &KvtMgr::GetViewScale);
  }
  double GetViewRotation(KvtMgr* project) override {
    double scale = 0.0, rotation = 0.0;
    if (KvtPrjPaintViewOf(project, scale, rotation)) return rotation;
    return AskProject(project, 0.0, &KvtMgr::GetViewRotation);
  }
  std::u16string GetProjectTitle(KvtMgr* project) override {
    return AskProject(project, std::u16string(), &KvtMgr::GetTitle);
  }
  std::u16string GetProjectPath(KvtMgr* project) override { return ProjectPath(project); }
  KvtDb* FindLayerDbInProject(KvtMgr* project, const std::u16string& name, int kind) override {
    // The kind is checked against 1 to 5 before GetDb is called, so 0 or 6 gives null just as an
    // unknown layer name does.
    KvtLayer* layer = project ? project->FindLayer(name.c_str()) : nullptr;
    return layer && kind >= 1 && kind <= 5 ? layer->GetDb(kind) : nullptr;
  }
  // Only the tree of the asking project is searched: a server's other
  // sessions' projects stay out of reach.
  KvtMgr* FindProjectInTree(KvtMgr* from, const std::u16string& title) override {
    std::vector<KvtMgr*> tree;
    CollectTree(TopOf(from), tree);
    // The search runs from the last project collected back to the top, so when titles repeat, a
    // sub-project wins over its parent. For the order T, A, A1, B it tries B, A1, A, T. IsAlive
    // comes before GetTitle because the title can only be read from a living project.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it)
      if (KvtMgr::IsAlive(*it) && (*it)->GetTitle() == title) return *it;
    return nullptr;
  }
  std::u16string GetItemFolderName(KvtBase* item, int isLayer) override {
    KvtMgr* project = item ? item->GetMgr() : nullptr;
    if (!project) return {};
    // Layers and tables live in separate folder trees, so the flag must match the item: the id
    // alone does not say which tree it belongs to. An item found in no folder gives an empty name.
    if (isLayer) {
      const auto* folder = project->GetLayerFolder()->FindFolderOf(item->GetId());
      return folder ? folder->GetName() : std::u16string();
    }
    const auto* folder = project->GetDbFolder()->FindFolderOf(item->GetId());
    return folder ? folder->GetName() : std::u16string();
  }
  std::u16string GetStyleCaption(KvtDb& table, const std::u16string& name, int kind, int key) override {
    // A table can lack a project of its own while its layer has one, so the layer's project is the
    // second choice. With neither, a named style can still be found in the system project.
    KvtBase* layer = table.GetLayer() ? table.GetLayer()->GetOwnerDocument() : nullptr;
    KvtMgr* project = table.GetMgr() ? table.GetMgr() : layer ? layer->GetMgr() : nullptr;
    KvtMgr* system = KvtMgr::GetSystemProject();
    if (name.empty()) {
      // The document that owns the table need not be a KvtLayer. The cast then gives null and the
      // caption is empty, since only a KvtLayer is asked which render name it uses for this kind
      // of table.
      auto* owner = dynamic_cast<KvtLayer*>(layer);
      const std::u16string* render = owner && project ? owner->GetRenderName(table.GetKind()) : nullptr;
      if (!render) return {};
      return EntryCaption(FindRenderParamsOrSystem(project, render->c_str()), kind, key);
    }
    RenderParams* rp = project ? project->FindRenderParams(name.c_str()) : nullptr;
    // The system project is asked only when the project has no set of that name. A set found in
    // the project settles the search: if it lacks the key, the caption is empty and the system set
    // is not tried.
    if (!rp && system) rp = system->FindRenderParams(name.c_str());
    return EntryCaption(rp, kind, key);
  }
  int GetFilePageCount(const std::u16string& path) override {
    const HxPathParts parts(path.c_str());
    const std::u16string_view ext = parts.Extension();
    // TIFF files are recognised by extension in either letter case and counted by the TIFF reader,
    // without loading them into an image object.
    if (HxEqualsNoCase(ext, u".tif") || HxEqualsNoCase(ext, u".tiff")) return TiffPageCount(path);
    KvtImage image;
    // GetExtraPages leaves out the first page, hence the added 1: a file with 3 extra pages
    // reports 4. A file that does not load reports 0.
    return image.LoadFile(path) ? 1 + image.GetExtraPages() : 0;
  }
};

// What layers ask of their project. Without a project the number formats fall back to the base
// class, so a layer on its own can still show lengths and areas, while the change log answers 0.
class ProjectLayerServices : public KvtLayerServices {
public:
  BOOL ProjectCheck(KvtMgr* project, int check, int level) override { return CheckProject(project, check, level); }
  void MarkProjectModified(KvtMgr* project) override { MarkModified(project); }
  std::u16string GetProjectPath(KvtMgr* project) override { return ProjectPath(project); }
  int GetLengthDecimals(KvtMgr* project) override {
    return project ? project->GetSysEnv()->LengthDecimal : KvtLayerServices::GetLengthDecimals(project);
  }
  std::u16string FormatArea(KvtMgr* project, double area, int flags) override {
    // The cast keeps the bit pattern of the flags, so combined bits reach the project unchanged.
    // The length and height formats do the same.
    return project ? project->FormatArea(area, static_cast<unsigned>(flags))
                   : KvtLayerServices::FormatArea(project, area, flags);
  }
  std::u16string FormatLength(KvtMgr* project, double length, int flags) override {
    return project ? project->FormatLength(length, static_cast<unsigned>(flags))
                   : KvtLayerServices::FormatLength(project, length, flags);
  }
  std::u16string FormatCoord(KvtMgr* project, const _FPOINT& p, int type, int decimals, int unit,
                             int fixed) override {
    return project ? project->FormatCoord(p, type, decimals, unit, fixed)
                   : KvtLayerServices::FormatCoord(project, p, type, decimals, unit, fixed);
  }
  std::u16string FormatHeight(KvtMgr* project, double value, int flags) override {
    return project ? project->FormatHeight(value, static_cast<unsigned>(flags))
                   : KvtLayerServices::FormatHeight(project, value, flags);
  }
  // Notices of a change go to the Save recorders and notices of an addition to the Added ones.
  // Nearly all parameters are plain ints, so the compiler does not notice swapped arguments: the
  // order here has to match the recorder's, starting with the layer id.
  int LogPolChange(KvtMgr* project, int layerId, int polygon) override {
    return LogUndo(project, &UndoBuffer::SavePolygon, layerId, polygon);
  }
  int ReplaceLayerInProject(KvtMgr* project, int layerId, KvtLayer* layer, int swapIds) override {
    // A null layer is refused with 0 before the project is asked. The result of ReplaceLayer is
    // passed on as it is, whereas AddLayerToProject below reduces its result to 1 or 0.
    return layer ? AskProject(project, 0, &KvtMgr::ReplaceLayer, layerId, layer, swapIds) : 0;
  }
  int AddLayerToProject(KvtMgr* project, KvtLayer* layer) override {
    return layer && AskProject(project, 0, &KvtMgr::AddLayer, layer) ? 1 : 0;
  }
  int LogUnionAdd(KvtMgr* project, int layerId, int kind, int id) override {
    return LogUndo(project, &UndoBuffer::AddedUnion, layerId, kind, id);
  }
  int LogUnionChange(KvtMgr* project, int layerId, int kind, int id) override {
    return LogUndo(project, &UndoBuffer::SaveUnion, layerId, kind, id);
  }
  int LogCellChange(KvtMgr* project, int layerId, int cell) override {
    return LogUndo(project, &UndoBuffer::SaveMeshCell, layerId, cell);
  }
  int LogNodeChange(KvtMgr* project, int layerId, int node) override {
    return LogUndo(project, &UndoBuffer::SaveNode, layerId, node);
  }
  int LogArcChange(KvtMgr* project, int layerId, int arc) override {
    return LogUndo(project, &UndoBuffer::SaveArc, layerId, arc);
  }
  int LogPntChange(KvtMgr* project, int layerId, int pnt) override {
    return LogUndo(project, &UndoBuffer::SavePoint, layerId, pnt);
  }
  int LogNrmPntChange(KvtMgr* project, int layerId, int nrmPnt) override {
    return LogUndo(project, &UndoBuffer::SaveNrmPnt, layerId, nrmPnt);
  }
  // The list of fields is handed on as a pointer, null included, so what null means is decided by
  // SaveRecord alone.
  int LogAttrChange(KvtMgr* project, int layerId, int kind, int row, const std::vector<int>* fields) override {
    return LogUndo(project, &UndoBuffer::SaveRecord, layerId, kind, row, fields);
  }
  int LogReorder(KvtMgr* project, int layerId, int kind, int id, int newPosition) override {
    return LogUndo(project, &UndoBuffer::SaveElmMove, layerId, kind, id, newPosition);
  }
  int LogNodeAdd(KvtMgr* project, int layerId, int node) override {
    return LogUndo(project, &UndoBuffer::AddedNode, layerId, node);
  }
  int LogArcAdd(KvtMgr* project, int layerId, int arc) override {
    return LogUndo(project, &UndoBuffer::AddedArc, layerId, arc);
  }
  int LogPolAdd(KvtMgr* project, int layerId, int polygon) override {
    return LogUndo(project, &UndoBuffer::AddedPolygon, layerId, polygon);
  }
  int LogPntAdd(KvtMgr* project, int layerId, int pnt) override {
    return LogUndo(project, &UndoBuffer::AddedPoint, layerId, pnt);
  }
  int LogCellAdd(KvtMgr* project, int layerId, int cell) override {
    return LogUndo(project, &UndoBuffer::AddedMeshCell, layerId, cell);
  }
  int LogNrmPntAdd(KvtMgr* project, int layerId, int nrmPnt) override {
    return LogUndo(project, &UndoBuffer::AddedNrmPnt, layerId, nrmPnt);
  }
  void ResetProjectUndo(KvtMgr* project) override {
    if (!project) return;
    // Off must come before on. Undo ends up enabled whatever its state was before, so a caller
    // that wants it off has to call EnableProjectUndo with 0 afterwards.
    project->EnableUndo(0);
    project->EnableUndo(1);
  }
  int IsProjectUndoEnabled(KvtMgr* project) override { return project ? project->IsUndoEnabled() : 0; }
  KvtLayer* GetProjectBaseLayer(KvtMgr* project) override { return project ? project->GetBaseLayer() : nullptr; }
  RenderParams* GetProjectRenderParams(KvtMgr* project) override {
    return project ? project->GetRenderParams() : nullptr;
  }
  int SetProjectBaseLayer(KvtMgr* project, int layerId) override {
    if (!project) return 0;
    // The layer list is rebuilt on each call, before the base layer is chosen. An id of 0 or less
    // asks for the rebuild alone and returns 1; an id such as 12 returns the result of
    // SetBaseLayer.
    project->RebuildLayerList();
    return layerId > 0 ? project->SetBaseLayer(layerId, 0) : 1;
  }
  void EnableProjectUndo(KvtMgr* project, int on) override {
    if (project) project->EnableUndo(on);
  }
  RenderParams* FindRenderParams(KvtMgr* project, const std::u16string& title) override {
    return FindRenderParamsOrSystem(project, title.c_str());
  }
  // Reads only: the project may be shared by sessions searching at once.
  void GetSearchProject(KvtMgr* project, const KvtLayer& layer, LayerSearchProject& out) override {
    // The record is reset first, so one reused from an earlier search carries nothing over.
    // Without a project it stays in this initial state, with HasProject not set.
    out = LayerSearchProject();
    if (!project) return;
    out.HasProject = 1;
    // Role is 0 for the base layer and 1 for the others, the same numbering by which
    // DispModeSearchSwitches stores the foreground and background switches.
    out.Role = project->IsBaseLayer(layer.GetId(), 0) ? 0 : 1;
    if (const KvtDispMode* mode = project->GetDispMode()) {
      out.HasMode = 1;
      DispModeSearchSwitches(*mode, out.Mode);
    }
    // Without settings the aperture mode keeps the initial value of the record.
    if (const KvtSysEnv* env = project->GetSysEnv()) out.ApertureMode = env->ApertureMode;
  }
};

// Copies the display flags one by one, so the two structures may differ in layout. A switch added
// to LayerSearchSwitches has to be copied here too, or it keeps whatever the caller's record held.
void SearchSwitchesOf(const _DISPFLAGS& f, LayerSearchSwitches& out) {
  out.ArcLine = f.ArcLine;
  out.ArcVertex = f.ArcVertex;
  out.ArcAttrib = f.ArcAttrib;
  out.TNode = f.TNode;
  out.JNode = f.JNode;
  out.NodeAttrib = f.NodeAttrib;
  out.Pnt = f.Pnt;
  out.PntAttrib = f.PntAttrib;
}

// Block meshes and tiled images of a network-linked project read their byte
// ranges through the project: a file at a web address straight from that
// server (a Range request), any other through the project's network source.
int OwnerIsNetLinked(KvtBase* owner) {
  const KvtMgr* mgr = owner ? owner->GetMgr() : nullptr;
  return mgr && mgr->IsNetLinked() ? 1 : 0;
}

CFile* OpenNetRange(KvtBase* owner, const std::u16string& rangeName, int flags) {
  KvtMgr* mgr = owner ? owner->GetMgr() : nullptr;
  // Makes the same test as OwnerIsNetLinked, so an owner for which that function answers 0 gets
  // null here.
  if (!mgr || !mgr->IsNetLinked()) return nullptr;
  if (HxHasScheme(rangeName.c_str(), u"http:") || HxHasScheme(rangeName.c_str(), u"https:"))
    return HWMeshOpenHttpRange(rangeName);
  // Only this route uses the open flags; the web route above is given just the range name.
  return mgr->OpenNetFile(rangeName.c_str(), flags, nullptr);
}

int IsSystemProjectId(int mgrId) { return KvtMgr::IsSystemProject(KvtMgr::FromId(mgrId)) ? 1 : 0; }

// The system project is looked up at each call and not remembered, so the services can be
// installed before that project exists; until then the answer is null.
RenderParams* SystemProjectDefaults() {
  KvtMgr* system = KvtMgr::GetSystemProject();
  return system ? system->GetRenderParams() : nullptr;
}

// What editing-shape documents ask of their project.
class ProjectEShapeServices : public KvtEShapeServices {
public:
  // Copies the base layer's coordinate record to the caller. On a 0 result the output is left as
  // it was.
  int GetBaseLayerFrame(KvtMgr* project, _COORDINFO& out) override {
    KvtLayer* layer = project ? project->GetBaseLayer() : nullptr;
    if (!layer) return 0;
    out = layer->Info();
    return 1;
  }
  // Searches the given project only, unlike the layer service of the same name, which goes through
  // FindRenderParamsOrSystem. GetSystemProject below lets the caller continue in the system
  // project.
  RenderParams* FindRenderParams(KvtMgr* project, const std::u16string& title) override {
    return AskProject<RenderParams*>(project, nullptr, &KvtMgr::FindRenderParams, title.c_str());
  }
  KvtMgr* GetSystemProject() override { return KvtMgr::GetSystemProject(); }
  // The four limits are filled together or not at all, so after a 0 the caller's own values still
  // stand.
  int GetTextLimits(KvtMgr* project, EShapeTextLimits& out) override {
    const KvtSysEnv* env = project ? project->GetSysEnv() : nullptr;
    if (!env) return 0;
    out.MinTextSize = env->MinTextSize;
    out.MaxTextSize = env->MaxTextSize;
    out.MinTextFix = env->MinTextFix;
    out.MaxTextFix = env->MaxTextFix;
    return 1;
  }
  int RecordUndo(KvtMgr* project, UndoKind kind, int docId, int a, int b) override {
    if (!project) return 0;
    // The second number is used only for a move; the other kinds ignore it. With no default
    // branch, compilers can warn when a kind is added and not handled, and a value outside the
    // listed ones ends in the 0 below.
    switch (kind) {
      case kUndoHeader: return project->UndoSaveEShapeElmBase(docId, a);
      case kUndoElm: return project->UndoSaveEShapeElm(docId, a);
      case kUndoAdd: return project->UndoAddedEShapeElm(docId, a);
      case kUndoMove: return project->UndoSaveEShapeElmMove(docId, a, b);
    }
    return 0;
  }
};

}  // namespace

// The local static is built on the first call, which C++ makes thread-safe, and lasts until the
// program ends. Its address may therefore be kept in the services record; the table and layer
// accessors below work the same way.
KvtEShapeServices& KvtProjectEShapeServices() {
  static ProjectEShapeServices services;
  return services;
}

KvtDbServices& KvtProjectDbServices() {
  static ProjectDbServices services;
  return services;
}

// Both roles are written on each call, index 0 from the foreground flags and index 1 from the
// background flags, so the caller need not clear the record first.
void DispModeSearchSwitches(const KvtDispMode& mode, LayerSearchMode& out) {
  SearchSwitchesOf(mode.GetModeRecord()->Foreground, out.Role[0]);
  SearchSwitchesOf(mode.GetModeRecord()->Background, out.Role[1]);
}

KvtLayerServices& KvtProjectLayerServices() {
  static ProjectLayerServices services;
  return services;
}

// What quick-shape sets ask of their project.
static const KvtQShapeServices& ProjectQShapeServices() {
  // The table is filled inside a lambda that runs once, which lets the finished object be const
  // and shared by all callers.
  static const KvtQShapeServices services = [] {
    KvtQShapeServices s;
    s.RecordElm = [](KvtMgr* mgr, int index) { return mgr ? mgr->UndoSaveQShapeElm(index) : 0; };
    s.RecordAdd = [](KvtMgr* mgr, int index) { return mgr ? mgr->UndoAddedQShapeElm(index) : 0; };
    s.FindRenderParams = [](KvtMgr* mgr, const std::u16string& title) -> RenderParams* {
      if (mgr)
        if (RenderParams* rp = mgr->FindRenderParams(title.c_str())) return rp;
      KvtMgr* system = KvtMgr::GetSystemProject();
      // The project was already searched above, so the comparison avoids a second, useless search
      // when it is the system project itself.
      return system && system != mgr ? system->FindRenderParams(title.c_str()) : nullptr;
    };
    s.BaseFrame = [](KvtMgr* mgr, _COORDINFO& out) {
      KvtLayer* base = mgr ? mgr->GetBaseLayer() : nullptr;
      if (!base) return 0;
      base->CopyCoordInfo(out);
      return 1;
    };
    s.Decimals = [](KvtMgr* mgr, int& length, int& area) {
      // Both decimals are set or neither is; on 0 the caller's numbers remain.
      const KvtSysEnv* env = mgr ? mgr->GetSysEnv() : nullptr;
      if (!env) return 0;
      length = env->LengthDecimal;
      area = env->AreaDecimal;
      return 1;
    };
    return s;
  }();
  return services;
}

// Fills the caller's record without installing it, and entries not assigned here keep their
// values. The call is not free of outside effects, though: the GDI+ loader is installed at once,
// even if the record is never set.
void KvtProjectProvideServices(EngineServices& services) {
  services.QShape = &ProjectQShapeServices();
  services.MgrPath = &DeferredBasePath;
  services.Db = &KvtProjectDbServices();
  services.Layer = &KvtProjectLayerServices();
  services.PictureDocs = &KvtProjectPictureServices();
  services.EShape = &KvtProjectEShapeServices();
  services.IsSystemProject = &IsSystemProjectId;
  services.SystemDefaults = &SystemProjectDefaults;
  // A network-linked project opens no TIFF files of its own.
  services.TiffNetLinked = [](const KvtMgr* mgr) { return mgr && mgr->IsNetLinked() ? 1 : 0; };
  // These two entries belong together, since both depend on IsNetLinked of the owner's project.
  // Replacing one without the other could make the yes-or-no answer disagree with what can be
  // opened.
  services.RangeNetLinked = &OwnerIsNetLinked;
  services.RangeOpen = &OpenNetRange;
  // What the lower libraries serve one another.
  services.UrlOpener = &HxOpenUrlFile;
  services.WicCodecs = &RasterWicCodecs();
  services.Pictures = &RasterPictureHooks();
  services.Protect = &KvtContainerProtectHooks();
  // Packed document files through the zip reader.
  services.Archive = &KvtZipArchiveHooks();
  services.MemoImages = &KvtImageMemoReader();
  services.MemoTables = KvtDbMemoTableReader();
  // Images saved and loaded as ".pdf" go through the PDF writer and the rasteriser.
  services.PdfImages = &PdfImageHooks();
  // Print records keep their map frames as the bytes of their image; the
  // server's start-up puts the print layouts' frames on the record.
  services.PrintFrames = &NewRawPrintFrame;
  // Background images of layers are image documents.
  services.BkImageFactory = &KvtLayerNewImageBk;
  // The wide-area documents reach their project and the vector slots load their layers.
  services.WideSlots = &KvtMgrSlotHooks();
  // Beside the record: GDI+ image files (the platform layer sits below the
  // record) decode through the image library.
  KvtImageInstallGdiplusLoader();
  // The triangle warps of images triangulate through the network builder.
  services.TriangulatePoints = &KvtTinTriangulatePoints;
  // Background images follow their layers onto Lambert sheets.
  services.LambertRectifier = &RectifyLambertSheetImage;
}

void KvtProjectInstallServices() {
  // Starts from a copy of the current record, so entries that other code has set and this module
  // does not assign survive. Nothing changes for users of the services until the copy is set back.
  // Call this during start-up: a change made elsewhere between the get and the set would be
  // overwritten.
  EngineServices services = EngineGetServices();
  KvtProjectProvideServices(services);
  EngineSetServices(services);
}
