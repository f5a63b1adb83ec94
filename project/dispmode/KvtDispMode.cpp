/*
 * Keeps a named set of display settings: one mode record, a list of per-layer records and a draw
 * order. Capture fills the list from a project's layers, and Apply writes it back to layers found
 * by their path. Copies are made by writing the binary image to a memory file and reading it into
 * the other object, so a setting missing from the image is not copied with it. Each object is
 * entered in a registry from its constructor to its destructor. Changes of the modified state are
 * announced, and reads silence these notices.
 */
#include "project/KvtDispMode.h"

#include <cstring>
#include <memory>

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "project/dispmode/ProjectDispModes.h"
#include "util/HxMemFile.h"
#include "util/HxNotify.h"
#include "util/HxSysInfo.h"

KVT_IMPLEMENT_DYNCREATE(KvtDispMode, KvtBase)

KvtIdRegistry<KvtDispMode>& KvtDispModeRegistry() {
  // A function-local static is built on first use, so the registry exists before the first mode
  // registers, even when that mode is a static object.
  static KvtIdRegistry<KvtDispMode> registry;
  return registry;
}

void SetDefaultDispMode(_DISPMODE& m) {
  // The whole record is cleared first, so every flag not named below is 0.
  m = _DISPMODE{};
  m.Size = kDispModeRecordSize;
  m.Version = 5;
  m.Wai = m.WaLine = m.BkPicture = 1;
  m.GridCoord = m.GridAuto = 1;
  m.SemiCoordConv = 1;
  m.Union = 1;
  m.QuickShape = 1;
  m.EditShapeDisp = 1;
  m.DKShapeDisp = 1;
  for (_DISPFLAGS* f : {&m.Foreground, &m.Background}) {
    f->ArcLine = 1;
    f->Pnt = 1;
    f->Frame = f->Image = f->ScaleCtrl = 1;
  }
  // The current layer also shows its nodes and fills its polygons.
  m.Foreground.TNode = m.Foreground.JNode = 1;
  m.Foreground.PolFill = 1;
}

KvtDispMode::KvtDispMode() {
  // The base version is called directly because the object has just been registered under this id;
  // the override would ask the registry to change it again.
  KvtBase::SetId(KvtDispModeRegistry().Register(this));
  SetDefaultDispMode(m_Mode);
  m_bModified = 0;
  m_nChangeSerial = 0;
  m_strTitle = HxIsJapanese() ? u"標準" : u"Standard";
}

KvtDispMode::~KvtDispMode() { KvtDispModeRegistry().Remove(this); }

void KvtDispMode::SetId(int id) {
  // The registry is updated while m_nId still holds the old id; the base call then stores the new
  // one.
  if (id != m_nId) KvtDispModeRegistry().ChangeId(this, id);
  KvtBase::SetId(id);
}

int KvtDispMode::GetRegisteredCount() { return KvtDispModeRegistry().GetCount(); }
int KvtDispMode::GetAllRegistered(std::vector<KvtDispMode*>& out) { return KvtDispModeRegistry().GetAll(out); }
KvtDispMode* KvtDispMode::FindRegistered(int id) { return KvtDispModeRegistry().Find(id); }

void KvtDispMode::SetModified(BOOL modified) {
  const KvtMgr* owner = GetMgr();
  const BOOL old = m_bModified;
  KvtBase::SetModified(modified);
  // Only a switch between zero and nonzero is announced, so setting the same state twice sends one
  // notice. The old value has to be read before the base call overwrites it.
  if ((old != 0) != (modified != 0))
    NotifyHook(13, static_cast<unsigned>(GetId()), static_cast<unsigned>(owner ? owner->GetId() : 0), 1, 0, 0);
}

void KvtDispMode::CopyModeRecord(const _DISPMODE* source) {
  if (!source) return;
  // The source must be a full record, since all its bytes are copied. Size and Version are then
  // written over, so the source's own values for them do not survive.
  std::memcpy(&m_Mode, source, sizeof m_Mode);
  m_Mode.Size = kDispModeRecordSize;
  m_Mode.Version = 6;
  SetModified(TRUE);
}

// ---- copies ---------------------------------------------------------------------------------

void KvtDispMode::CopyFrom(KvtDispMode* source) {
  if (!source || source == this) return;
  HxMemFile image;
  // This form of the writer leaves the source's modified state alone, which a copy must not
  // change. The id is not part of what is copied.
  source->WriteImageKeepingState(&image, kDispModeAll);
  image.SeekToBegin();
  ReadBinary(&image, nullptr, nullptr);
  m_nChangeSerial = source->m_nChangeSerial;
  // The flag is cleared directly rather than through SetModified, so no notice goes out.
  m_bModified = 0;
}

KvtDispMode* KvtDispMode::Clone(unsigned flags) {
  auto copy = std::make_unique<KvtDispMode>();
  HxMemFile image;
  WriteImageKeepingState(&image, flags);
  image.SeekToBegin();
  {
    // ReadImage does not silence notices itself as ReadBinary does, and it is called directly here
    // to pass the flags on. Parts left out by the flags stay empty in the copy.
    NotifyLevelGuard quiet(0);
    copy->ReadImage(&image, nullptr, nullptr, flags);
  }
  copy->m_nChangeSerial = 0;
  copy->m_bModified = 0;
  // The caller owns the clone, which has registered under its own id.
  return copy.release();
}

// ---- per-layer records ----------------------------------------------------------------------

void KvtDispMode::Capture(KvtMgr* project, int visibleOnly) { CaptureLayers(project, visibleOnly, m_LayerDispModes); }

void KvtDispMode::CaptureLayers(KvtMgr* project, int visibleOnly, std::vector<LayerDispMode>& out) {
  out.clear();
  if (!project) return;
  const auto* folder = project->GetLayerFolder();
  const int count = folder ? folder->GetCount(9999) : 0;
  // The list keeps one slot per layer position. With visibleOnly, a hidden second layer of three
  // leaves slot 1 as a default record, and the third layer still fills slot 2.
  out.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    KvtLayer* layer = folder->GetAt(i);
    if (!layer || (visibleOnly && !layer->IsVisible())) continue;
    LayerDispMode& record = out[static_cast<size_t>(i)];
    // CaptureLayer stores the plain title; the path replaces it because Apply and
    // FindLayerDispMode look layers up by it.
    if (record.CaptureLayer(*layer)) record.m_strTitle = folder->GetItemPath(layer->GetId());
  }
}

void KvtDispMode::Apply(KvtMgr* project, int rebuild) {
  if (!project) return;
  for (const LayerDispMode& record : m_LayerDispModes) {
    const char16_t* title = record.m_strTitle.c_str();
    // Layers are matched by path and not by the stored layer id. A record whose layer is not found
    // is skipped.
    KvtLayer* layer = project->FindLayer(title);
    if (!layer) layer = KvtPrjFindLayerByTrimmedPath(*project, title);
    if (layer && record.ApplyToLayer(*layer)) layer->RefreshTables(0x1000ffff);
  }
  if (rebuild && project->GetLayerFolder()->GetFolderCount(0) == 0) project->RebuildLayerList();
}

LayerDispMode* KvtDispMode::FindLayerDispMode(const char16_t* key) {
  if (!key || !*key) return nullptr;
  const std::u16string wanted(key);
  // Three passes, from strict to loose. For the stored path \Roads\Main the full path matches
  // here, Roads\Main in the second pass and Main in the third. The first match in list order wins
  // within a pass.
  for (LayerDispMode& r : m_LayerDispModes)
    if (r.m_strTitle == wanted) return &r;
  // A key with a leading backslash is a full path and gets no looser match.
  if (wanted.front() == u'\\') return nullptr;
  // The test for an empty title is needed because compare from position 1 throws on an empty
  // string.
  for (LayerDispMode& r : m_LayerDispModes)
    if (!r.m_strTitle.empty() && r.m_strTitle.compare(1, std::u16string::npos, wanted) == 0) return &r;
  for (LayerDispMode& r : m_LayerDispModes) {
    const size_t cut = r.m_strTitle.rfind(u'\\');
    const std::u16string last = cut == std::u16string::npos ? r.m_strTitle : r.m_strTitle.substr(cut + 1);
    if (last == wanted) return &r;
  }
  return nullptr;
}

LayerDispMode* KvtDispMode::FindLayerDispModeById(int layerId) {
  if (layerId == 0) return nullptr;
  for (LayerDispMode& r : m_LayerDispModes)
    if (r.m_nLayerId == layerId) return &r;
  return nullptr;
}

LayerDispMode* KvtDispMode::GetLayerDispMode(int index) {
  return index >= 0 && index < GetLayerDispCount() ? &m_LayerDispModes[static_cast<size_t>(index)] : nullptr;
}

// ---- document operations ------------------------------------------------------------------------

BOOL KvtDispMode::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  // Loading ends in SetModified(FALSE), whose notice must not go out while a document is being
  // read.
  NotifyLevelGuard quiet(0);
  return ReadImage(file, error, progress, kDispModeAll);
}

BOOL KvtDispMode::WriteBinary(CFile* file, int*, HxProgress*) { return WriteImage(file, kDispModeAll); }

void KvtDispMode::OnXmlStart(COXParserElement*, KvtBaseParser*) {}
void KvtDispMode::OnXmlEnd(COXParserElement*, KvtBaseParser*) {}
void KvtDispMode::OnXmlClose(KvtBaseParser*) { SetModified(FALSE); }
