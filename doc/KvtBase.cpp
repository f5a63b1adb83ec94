// KvtBase: construction, run-time class, identity and owner, title and
// password, modified flag and change serial, user levels and edit locks,
// time slots and the do-nothing defaults of the XML and binary slots.
#include "doc/KvtBase.h"

#include <atomic>
#include <ctime>

#include "doc/KvtIdRegistry.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtScript.h"
#include "util/HxMemFile.h"  // before the stores, whose header needs it
#include "doc/KvtValueStores.h"
#include "util/HxEncoding.h"
#include "util/HxFile.h"
#include "util/HxNotify.h"
#include "util/HxTiming.h"

namespace {

// Instantiated in this file, where the part classes' headers are included. The document header
// only names those classes, so each pointer carries the address of this function instead of
// deleting the part itself.
template <class T>
void KvtDeletePart(T* part) {
  delete part;
}

// Makes the part on the first non-const access. The whole pointer is assigned rather than reset,
// because the members start with a null deleter and reset would keep it, leaving nothing to call
// when the part is destroyed.
template <class T>
T& MadePart(KvtPartPtr<T>& part) {
  if (!part) part = KvtPartPtr<T>(new T, &KvtDeletePart<T>);
  return *part;
}

// What a document without the part reads.
template <class T>
const T& EmptyPart() {
  // One constant instance per part type, shared by the documents that lack the part. A reference
  // taken from it stays empty even after the document makes its own part, so fetch it again after
  // a write.
  static const T empty;
  return empty;
}

// The process-wide change counter: every SetModified(1) takes the next value.
std::atomic<int64_t> g_changeCounter{0};

// Days between 1899-12-30 and 1970-01-01.
constexpr double kOleDateOfUnixEpoch = 25569.0;

// The current local time as an OLE date.
double OleDateNowLocal() {
  time_t now = time(nullptr);
  struct tm lt {};
  // The offset is seconds east of UTC. When the conversion fails it is 0 and the result is UTC.
  long offset = localtime_r(&now, &lt) ? lt.tm_gmtoff : 0;
  // Shifts the count to start at 1899-12-30: local midnight of 1970-01-02 is 86400 s, plus 25569
  // days of 86400 s gives 2209248000 s, which is day 25570.
  return HxOleDateFromSeconds(static_cast<double>(now + offset) + kOleDateOfUnixEpoch * 86400.0);
}

}  // namespace

// The registry is built on the first call, so static objects in other files can use it whatever
// their initialization order.
KvtIdRegistry<KvtMgr>& KvtMgrRegistry() {
  static KvtIdRegistry<KvtMgr> registry;
  return registry;
}

// ---- run-time class ----------------------------------------------------------

bool KvtRuntimeClass::IsDerivedFrom(const KvtRuntimeClass* base) const {
  // The walk starts at the class itself, so a class counts as derived from itself. Records are
  // compared by address, not by name, and a null base gives false.
  for (const KvtRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return true;
  return false;
}

// The null base record ends the chain that IsDerivedFrom walks.
const KvtRuntimeClass KvtBase::classRuntimeKvtBase = {"KvtBase", &KvtBase::CreateObject, nullptr};

KvtBase* KvtBase::CreateObject() { return new KvtBase; }

const KvtRuntimeClass* KvtBase::GetRuntimeClass() const { return &classRuntimeKvtBase; }

// GetRuntimeClass is virtual, so the test starts from the object's real class even when called
// through a base pointer.
bool KvtBase::IsKindOf(const KvtRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

// ---- construction ------------------------------------------------------------

KvtBase::KvtBase() {
  // The other three slots stay 0.0, which GetTimeSlot reports as not set.
  m_dtTime[0] = OleDateNowLocal();
}

// Reading never allocates: a document without file state gets shared empty defaults. Writers must
// go through EditFiles.
const KvtBase::FileState& KvtBase::Files() const {
  static const FileState none;
  return m_pFiles ? *m_pFiles : none;
}

KvtBase::FileState& KvtBase::EditFiles() {
  if (!m_pFiles) m_pFiles = std::make_unique<FileState>();
  return *m_pFiles;
}

KvtKeyList& KvtBase::KeyList() { return MadePart(m_pKeyList); }
const KvtKeyList& KvtBase::KeyList() const { return m_pKeyList ? *m_pKeyList : EmptyPart<KvtKeyList>(); }
KvtValueStores& KvtBase::ValueStores() { return MadePart(m_pValueStores); }
const KvtValueStores& KvtBase::ValueStores() const {
  return m_pValueStores ? *m_pValueStores : EmptyPart<KvtValueStores>();
}
KvtScript& KvtBase::Script() { return MadePart(m_pScript); }
const KvtScript& KvtBase::Script() const { return m_pScript ? *m_pScript : EmptyPart<KvtScript>(); }
KvtXmlStore& KvtBase::XmlStore() { return MadePart(m_pXmlStore); }
const KvtXmlStore& KvtBase::XmlStore() const { return m_pXmlStore ? *m_pXmlStore : EmptyPart<KvtXmlStore>(); }

KvtBase::~KvtBase() {
  // In this order: the lock file, the XML tree, the signature list, the stores.
  m_pLockFile.reset();
  // A part that was never made is null, and resetting a null pointer does not call its deleter,
  // which may itself be null.
  m_pXmlStore.reset();
  m_pSignList.reset();
  m_pValueStores.reset();
  m_pKeyList.reset();
  m_pScript.reset();
}

void KvtBase::Serialize(CArchive&) {}

// ---- identity and owner --------------------------------------------------------

KvtMgr* KvtBase::GetMgr() const { return m_nMgrId == 0 ? nullptr : KvtMgrRegistry().Find(m_nMgrId); }

// The document keeps the ID and not the pointer, so GetMgr looks the project up again on each
// call.
void KvtBase::SetMgr(KvtMgr* mgr) {
  // The project's class is not known here: its ID is the one it is
  // registered under.
  m_nMgrId = mgr ? KvtMgrRegistry().FindId(mgr) : 0;
}

void KvtBase::SetMgrId(int mgrId) { m_nMgrId = mgrId; }
void KvtBase::SetId(int id) { m_nId = id; }
int KvtBase::GetId() const { return m_nId; }

// ---- title and password --------------------------------------------------------

std::u16string KvtBase::GetTitle() const { return m_strTitle; }

void KvtBase::SetTitle(const std::u16string& title) {
  // The flag is written directly: a title change takes no serial and no time.
  if (title == m_strTitle) return;
  m_strTitle = title;
  m_bModified = 1;
}

// Returns the length without the terminating zero, or 0 for an unusable buffer, no password or a
// failed conversion. The buffer is terminated first, so a document without a password yields an
// empty string.
int KvtBase::GetPasswordA(char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  const std::u16string& password = Files().password;
  if (password.empty()) return 0;
  if (!HxToNarrowZ(password.c_str(), buffer, size)) return 0;
  return static_cast<int>(std::char_traits<char>::length(buffer));
}

std::u16string KvtBase::GetPassword() const { return Files().password; }

void KvtBase::SetPassword(const std::u16string& password, int mode) {
  // Clearing the password of a document without file state does not create one, but an existing
  // state must be overwritten or the old password would remain.
  if (!password.empty() || m_pFiles) EditFiles().password = password;
  m_nProtectMode = mode;
}

int KvtBase::GetProtectMode() const { return m_nProtectMode; }

// ---- modified flag and serial --------------------------------------------------

BOOL KvtBase::IsModified() const { return m_bModified; }

// Each non-zero call takes a new serial and time, even when the flag was already set. Clearing the
// flag leaves both as they are.
void KvtBase::SetModified(BOOL modified) {
  m_bModified = modified;
  if (!modified) return;
  RenewChangeSerial();
  SetTimeStamp(0);
}

// fetch_add returns the old value, hence the + 1: the first serial is 1, and 0 means the document
// never took one. Relaxed order is enough because the counter only has to give distinct numbers,
// not order other memory.
void KvtBase::RenewChangeSerial() { m_nChangeSerial = g_changeCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

void KvtBase::SetModifiedAndNotify(BOOL modified, unsigned kind, int id) {
  BOOL old = m_bModified;
  // The qualified call bypasses virtual dispatch; a derived SetModified built on this method would
  // otherwise call itself without end.
  KvtBase::SetModified(modified);
  // Compares truth values, so going from 1 to 2 renews the serial but sends no notice.
  if ((old != 0) != (modified != 0))
    NotifyHook(kind, static_cast<unsigned>(id), static_cast<unsigned>(m_nMgrId), 1, 0, 0);
}

// Goes through the virtual SetModified, so a class that reports its flag also reports the
// clearing.
void KvtBase::ClearModified() { SetModified(FALSE); }
// Keeps the low 32 bits, so serial 4294967301 reads as 5. Use GetChangeSerial64 where values must
// not repeat.
int KvtBase::GetChangeSerial() const { return static_cast<int>(static_cast<uint32_t>(m_nChangeSerial)); }
int64_t KvtBase::GetLastChangeSerial() { return g_changeCounter.load(std::memory_order_relaxed); }
int64_t KvtBase::GetTimeStamp() const { return m_tTimeStamp; }
// The parameter hides the library function of the same name, hence the leading ::.
void KvtBase::SetTimeStamp(int64_t time) { m_tTimeStamp = time != 0 ? time : static_cast<int64_t>(::time(nullptr)); }
int KvtBase::GetUserValue() const { return m_nUserValue; }
void KvtBase::SetUserValue(int value) { m_nUserValue = value; }

// ---- user levels and edit locks ------------------------------------------------

BOOL KvtBase::CheckViewLevel(int level) const { return (level & 0xFF) >= m_byLevel[0]; }
// Only the low byte of the caller's level counts: 256 compares as 0 and -1 as 255. Required levels
// start at 0, which any caller meets.
BOOL KvtBase::CheckEditLevel(int level) const { return (level & 0xFF) >= m_byLevel[1]; }
BOOL KvtBase::CheckEditLevel2(int level) const { return (level & 0xFF) >= m_byLevel[2]; }
BOOL KvtBase::CheckAdminLevel(int level) const { return (level & 0xFF) >= m_byLevel[3]; }

// Needs both a sufficient level and a clear lock bit. Bit 0 belongs to the first edit level and
// bit 1 to the second, so the two lock independently.
BOOL KvtBase::IsEditable(int level) const { return CheckEditLevel(level) && !(GetLockFlags() & 1); }
BOOL KvtBase::IsEditable2(int level) const { return CheckEditLevel2(level) && !(GetLockFlags() & 2); }

BOOL KvtBase::SetEditLock(int level, BOOL editable) {
  // Tests the level and not IsEditable; otherwise a locked document could not be unlocked here.
  if (!CheckEditLevel(level)) return FALSE;
  // The argument says editable, so TRUE clears the bit: flags 3 become 2, and the second lock
  // stays.
  m_nLockFlags = editable ? (m_nLockFlags & ~1) : (m_nLockFlags | 1);
  return TRUE;
}

BOOL KvtBase::SetEditLock2(int level, BOOL editable) {
  if (!CheckEditLevel2(level)) return FALSE;
  m_nLockFlags = editable ? (m_nLockFlags & ~2) : (m_nLockFlags | 2);
  return TRUE;
}

int KvtBase::GetLockFlags() const { return m_nLockFlags; }

BOOL KvtBase::SetLockFlags(int level, int flags) {
  if (!CheckAdminLevel(level)) return FALSE;
  // Replaces the whole word, including both edit lock bits.
  m_nLockFlags = flags;
  return TRUE;
}

// The index is not checked, so callers must pass 0 to 3. A raised admin level binds the next call:
// after SetAdminLevel(0, 5) on a new document, level 4 is refused.
BOOL KvtBase::SetLevelByte(int index, int level, int value) {
  if (!CheckAdminLevel(level)) return FALSE;
  m_byLevel[index] = static_cast<BYTE>(value & 0xFF);
  return TRUE;
}

BOOL KvtBase::SetViewLevel(int level, int value) { return SetLevelByte(0, level, value); }
BOOL KvtBase::SetEditLevel(int level, int value) { return SetLevelByte(1, level, value); }
BOOL KvtBase::SetEditLevel2(int level, int value) { return SetLevelByte(2, level, value); }
BOOL KvtBase::SetAdminLevel(int level, int value) { return SetLevelByte(3, level, value); }

BOOL KvtBase::SetAccessFlags(int level, int value) {
  if (!CheckAdminLevel(level)) return FALSE;
  m_nAccessFlags = value;
  return TRUE;
}

// ---- visibility, time slots, format version, load state ------------------------

BOOL KvtBase::IsVisible() const { return m_bVisible; }
void KvtBase::SetVisible(BOOL visible) { m_bVisible = visible; }

void KvtBase::SetTime(int index, double date) {
  // An index outside 0 to 3 is ignored here and reads as 0.0 in GetTime, the same as an unset
  // slot.
  if (index >= 0 && index < 4) m_dtTime[static_cast<size_t>(index)] = date;
}

double KvtBase::GetTime(int index) const {
  return index >= 0 && index < 4 ? m_dtTime[static_cast<size_t>(index)] : 0.0;
}

BOOL KvtBase::GetTimeSlot(int index, double& date) const {
  date = GetTime(index);
  return date != 0.0;
}

double KvtBase::NowAsOleDate() { return OleDateNowLocal(); }

int KvtBase::SetFormatVersion(int version) {
  int previous = m_nFormatVersion;
  // Since 0 is stored as 700, the returned previous version can be passed back later to restore
  // it.
  m_nFormatVersion = version != 0 ? version : 700;
  return previous;
}

int KvtBase::GetLoadState() const { return m_nLoadState; }
void KvtBase::SetLoadState(int state) { m_nLoadState = state; }

// ---- slots whose base does nothing ----------------------------------------------

BOOL KvtBase::ReadBinary(CFile*, int*, HxProgress*) { return FALSE; }
// The base reports failure without writing the error value, so a caller must set its own before
// the call.
BOOL KvtBase::WriteBinary(CFile*, int*, HxProgress*) { return FALSE; }
void KvtBase::OnXmlStart(COXParserElement*, KvtBaseParser*) {}
int KvtBase::OnXmlElement(COXParserElement*, KvtBaseParser*) { return 1; }
void KvtBase::OnXmlEnd(COXParserElement*, KvtBaseParser*) {}
void KvtBase::OnXmlClose(KvtBaseParser*) {}
BOOL KvtBase::WriteXmlBody(HxXmlWriter*, int, HxProgress*) { return FALSE; }
