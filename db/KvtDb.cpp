// KvtDb: construction and destruction, the tables' registry, the overrides of
// the document base (ID, modified flag, access rules through the owner
// layer and project, visibility), the table-level properties, and the
// one-line forwarders to the operations kept in folders of their own.
#include "db/KvtDb.h"

#include <cstdint>

#include "db/KvtDbOwner.h"
#include "db/KvtDbServices.h"
#include "db/edit/KvtDbUndo.h"
#include "db/search/DbSearchCore.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxSafeCopy.h"
#include "util/HxSysInfo.h"
#include "util/HxUid.h"

// Keeps an attribute table's identity, access rules and simple properties. The constructor enters
// the table in a process-wide registry that gives it its ID, and the destructor takes it out
// before releasing its contents. Access questions pass through CheckOwners, where the owner layer
// and then the project can refuse, and the table adds its own rules. SetModified reports a change
// under the ID of the layer's document or, for a free table, under its own.
KVT_IMPLEMENT_DYNCREATE(KvtDb, KvtBase)

namespace {

constexpr int kNotifyLayerTable = 2;
constexpr int kNotifyFreeTable = 3;

// The stock GUI font of the drawing layer (9-point MS UI Gothic).
LOGFONTW DefaultGuiFont() {
  LOGFONTW lf{};
  // 9 points at 96 dpi: 9 * 96 / 72 = 12. Windows reads a negative height as character height,
  // without the internal leading.
  lf.lfHeight = -12;
  lf.lfWeight = 400;
  lf.lfCharSet = 128;  // SHIFTJIS_CHARSET
  HxSafeCopy(lf.lfFaceName, u"MS UI Gothic", LF_FACESIZE);
  return lf;
}

// The table font: the GUI font with the "SystemEnvMgr" size (points) and face.
LOGFONTW TableFont() {
  LOGFONTW lf = DefaultGuiFont();
  const int size = HxConfGetInt(u"SystemEnvMgr", u"DbFontSize", 0);
  if (size != 0) {
    lf.lfHeight = size * 96 / 72;
    lf.lfWidth = 0;
  }
  const std::u16string face = HxConfGetString(u"SystemEnvMgr", u"DbFontFace", u"");
  if (!face.empty()) HxSafeCopy(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  return lf;
}

}  // namespace

void KvtDbInstallRefCatalog();

// ---- registry ------------------------------------------------------------------------

KvtIdRegistry<KvtDb>& KvtDb::GetRegistry() {
  // Built on the first call, so a table created during static initialisation still finds a ready
  // registry.
  static KvtIdRegistry<KvtDb> registry;
  return registry;
}

KvtDb* KvtDb::FindById(int id) { return GetRegistry().Find(id); }

int KvtDb::IsRegistered(const KvtDb* table) { return GetRegistry().IsRegistered(table) ? 1 : 0; }

int KvtDb::GetTableCount() { return GetRegistry().GetCount(); }

int KvtDb::GetAllTables(std::vector<KvtDb*>& tables) { return GetRegistry().GetAll(tables); }

// ---- construction ----------------------------------------------------------------------

KvtDb::KvtDb() {
  KvtDbInstallRefCatalog();
  m_lfFont = TableFont();
  SetUndoDepth(HxConfGetInt(u"SystemEnvMgr", u"UndoDbNum", 50));
  m_pSearch = std::make_unique<DbSearchCore>();
  // Registration gives the ID that the title below is made from, so it has to come first.
  m_nId = GetRegistry().Register(this);
  const char16_t* word = HxIsJapanese() ? u"属性データベース" : u"DB";
  m_strTitle = HxFormat(u"%s-%u", word, static_cast<unsigned>(m_nId));
  // A uid of 1 gives 1048576 + 100000000 = 101048576. The constant is larger than 2^20, so it
  // carries into the uid's bits and shifting back by 20 does not return the uid.
  m_nUniqueStamp = static_cast<int64_t>(static_cast<uint64_t>(HxNewUid()) << 20) + 100000000;
}

KvtDb::~KvtDb() {
  // Leaves the registry first, so that FindById no longer finds a table whose members are being
  // released.
  GetRegistry().Remove(this);
  m_pSearch.reset();
  DeleteFields();
  ::ClearUndo(*this);
  m_window.SetReader(nullptr);
  m_pParentCell.reset();
}

void KvtDb::DeleteFields() {
  m_arrFields.clear();
}

// ---- overrides -----------------------------------------------------------------------------

void KvtDb::SetId(int id) {
  if (id == m_nId) return;
  GetRegistry().ChangeId(this, id);
  // IDs given later must not meet an ID set by hand.
  GetRegistry().KeepAbove(id);
  m_nId = id;
}

void KvtDb::SetModified(BOOL modified) {
  // Reset whichever flag is passed, so marking the table modified also restarts the count at 0.
  m_nChangeCount = 0;
  if (m_pLayer) {
    KvtBase* layer = m_pLayer->GetOwnerDocument();
    SetModifiedAndNotify(modified, kNotifyLayerTable, layer ? layer->GetId() : 0);
  } else {
    SetModifiedAndNotify(modified, kNotifyFreeTable, m_nId);
  }
}

BOOL KvtDb::CheckOwners(int check, int level) const {
  // With this flag neither layer nor project is asked; only the callers' own rules remain.
  if (GetAccessFlags() & KvtAccessSelfOnly) return TRUE;
  if (m_pLayer) {
    const KvtBase* layer = m_pLayer->GetOwnerDocument();
    if (layer) {
      BOOL ok = TRUE;
      switch (check) {
        case kDbCheckEditable: ok = layer->IsEditable(level); break;
        case kDbCheckEditable2: ok = layer->IsEditable2(level); break;
        case kDbCheckView: ok = layer->CheckViewLevel(level); break;
        case kDbCheckEdit: ok = layer->CheckEditLevel(level); break;
        case kDbCheckEdit2: ok = layer->CheckEditLevel2(level); break;
        default: ok = layer->CheckAdminLevel(level); break;
      }
      if (!ok) return FALSE;
    }
  }
  // Asked for free tables too, and after a layer's consent, so both have to agree.
  if (KvtMgr* project = GetMgr())
    if (!KvtDbGetServices().ProjectCheck(project, check, level)) return FALSE;
  return TRUE;
}

BOOL KvtDb::IsEditable(int level) const {
  // The base class is named explicitly: a plain CheckEditLevel would reach this class's override
  // and put the edit question to the owners as well.
  if (!KvtBase::CheckEditLevel(level)) return FALSE;
  if (!CheckOwners(kDbCheckEditable, level)) return FALSE;
  if (GetLockFlags() & 1) return FALSE;
  // An active outside link makes the table read-only unless the link is writable; an inactive one
  // has no effect here.
  if (m_bLinkActive && !m_bLinkWritable) return FALSE;
  return TRUE;
}

BOOL KvtDb::IsEditable2(int level) const {
  return CheckOwners(kDbCheckEditable2, level) && KvtBase::IsEditable2(level);
}

BOOL KvtDb::CheckViewLevel(int level) const {
  return CheckOwners(kDbCheckView, level) && KvtBase::CheckViewLevel(level);
}

BOOL KvtDb::CheckEditLevel(int level) const {
  return CheckOwners(kDbCheckEdit, level) && KvtBase::CheckEditLevel(level);
}

BOOL KvtDb::CheckEditLevel2(int level) const {
  return CheckOwners(kDbCheckEdit2, level) && KvtBase::CheckEditLevel2(level);
}

BOOL KvtDb::CheckAdminLevel(int level) const {
  return CheckOwners(kDbCheckAdmin, level) && KvtBase::CheckAdminLevel(level);
}

void KvtDb::SetVisible(BOOL visible) {
  // Both sides are reduced to true or false because a BOOL may hold other non-zero values: 2
  // against 1 is no change and must not mark the project.
  if ((visible != 0) == (IsVisible() != 0)) return;
  KvtBase::SetVisible(visible);
  if (KvtMgr* project = GetMgr()) KvtDbGetServices().MarkProjectModified(project);
}

// ---- properties --------------------------------------------------------------------------------

void KvtDb::SetLayer(KvtDbOwner* layer, int kind) {
  // The pointer is not owned, and SetModified and CheckOwners dereference it, so it has to be
  // replaced before the layer goes away.
  m_pLayer = layer;
  m_nKind = kind;
}

void KvtDb::SetLockField(int value) {
  m_nLockField = value;
  SetModified(TRUE);
}

void KvtDb::SetFont(const LOGFONTW& font) {
  m_lfFont = font;
  SetModified(TRUE);
}

void KvtDb::SetFontValue1(int value) {
  m_nFontValue[0] = value;
  SetModified(TRUE);
}

void KvtDb::SetFontValue2(int value) {
  m_nFontValue[1] = value;
  SetModified(TRUE);
}

void KvtDb::SetOptionValue(int value) {
  // Compares with the stored number, not with GetOptionValue, which answers 100 for 0 or less:
  // with 0 stored, setting 100 still counts as a change.
  if (value == m_nOptionValue) return;
  m_nOptionValue = value;
  SetModified(TRUE);
}

void KvtDb::SetSearchOptions(std::unique_ptr<DbSearchCore> core) { m_pSearch = std::move(core); }

int KvtDb::CanEdit(int level) const { return IsEditable(level) ? 1 : 0; }

// Stricter than CanEdit: even a writable link gives 0 while it is active.
int KvtDb::CanEditValues(int level) const { return IsEditable(level) && !m_bLinkActive ? 1 : 0; }

int KvtDb::CanEditStructure(int level) const { return IsEditable(level) && !m_pLayer ? 1 : 0; }

int KvtDb::GetInfo(int kind) {
  switch (kind) {
    case 0: return m_nRecords;
    case 1: return GetSelectedCount();
    case 2:
      // A free single-user table counts all its records as valid. Otherwise the list is rebuilt
      // first, so this query changes m_arrValid.
      if (!m_pLayer && !m_multiUser.IsOn()) return m_nRecords;
      RebuildValidRecords();
      return static_cast<int>(m_arrValid.size());
    case 3: return m_nCapacity;
    case 4: return m_nHeaderRecords;
    case 5: return static_cast<int>(m_arrStatus.size());
    case 6:
    case 7: {
      int changed = 0;
      // Row 0 is skipped: status bytes 1, 0, 2, 1 give 2 for kind 6 and 1 for kind 7, while kind 5
      // answers 4.
      for (size_t i = 1; i < m_arrStatus.size(); ++i)
        if (m_arrStatus[i] != 0) ++changed;
      return kind == 6 ? changed : (changed ? 1 : 0);
    }
    default: return 0;
  }
}

// ---- pair map ---------------------------------------------------------------------------------

namespace {
int64_t PairKey(int first, int second) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(first)) << 32) |
                              static_cast<uint64_t>(static_cast<int64_t>(second)));
}
}  // namespace

int KvtDb::GetPairValue(int first, int second, int* value) const {
  auto it = m_mapPairs.find(PairKey(first, second));
  // A missing pair leaves *value untouched, so a caller can preset a default.
  if (it == m_mapPairs.end()) return 0;
  if (value) *value = it->second;
  return 1;
}

void KvtDb::SetPairValue(int first, int second, int value) { m_mapPairs[PairKey(first, second)] = value; }

void KvtDb::RemovePairValue(int first, int second) { m_mapPairs.erase(PairKey(first, second)); }

// ---- operations that live in their own folders (one-line forwarders) ------------------

int KvtDb::IsSharedTable() const {
  if (IsMultiUser()) return 1;
  // A free table that is not multi-user is never shared.
  return m_pLayer && m_pLayer->IsSharedOwner() ? 1 : 0;
}
