// The version 5 project layout: the 496-byte legacy header, the 2576-byte
// project header (a scrambled copy follows when the header names an
// identifier) with 256 directory entries counted from the project's first
// byte, and the sections. A file not in this layout goes to the version 4
// reader. Every count, length and offset is checked against the file before
// it sizes or places anything; members whose classes this build does not
// read are skipped with a log line.
#include <cstring>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "doc/KvtSectionTable.h"
#include "doc/LegacyFileHeader.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"
#include "net/filesvc/NetConnectParams.h"
#include "print/KvtPrintInfo.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjLegacy.h"
#include "project/io/KvtPrjWideLegacy.h"
#include "project/io/KvtPrjReaderBase.h"
#include "project/io/KvtPrjMember.h"
#include "project/io/KvtPrjMemberLoad.h"
#include "project/KvtPrjStore.h"
#include "project/KvtSysEnv.h"
#include "project/io/ProjectFile.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxNotify.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"
#include "util/HxScrambler.h"

namespace {

// Section entries of the version 5 layout.
enum : int {
  kV5Title = 0, kV5Layers = 1, kV5LayerTree = 2, kV5RenderParams = 3, kV5RenderParamsTree = 4, kV5DispModes = 5,
  kV5Palette = 6, kV5SysEnv = 7, kV5Dbs = 8, kV5DbTree = 9, kV5Blob = 10, kV5Memo = 14, kV5HMesh = 15,
  kV5ExtraRenderParams = 19, kV5Script = 24, kV5Linked = 25, kV5Blobs = 26, kV5QShape = 27, kV5SubProjects = 28,
  kV5SubProjectTree = 29, kV5PrintInfos = 22, kV5PrintInfoTree = 23,
};

constexpr KvtPrjSkippedSection kSkippedV5[] = {
    {11, 0x80, u"index map image"},
    {16, 0x1000, u"pictures"},
    {18, 0x10000, u"thumbnail image"},
};
constexpr int kV5Tin = 17;

// The bits of the two images in kSkippedV5, 0x10000 and 0x80. ReadHeader compares the whole mask
// with it, so one more section bit takes the special case away.
constexpr uint32_t kImagesOnlyMask = 0x10080;
// Every section bit except 0x800000.
constexpr int kSubProjectMask = static_cast<int>(0xFF7FFFFFu);
constexpr int kTableLinkBlob = 0xF100;

// Set while a project's sub-project section is read (this thread).
thread_local int t_subProjectSection = 0;

// The version 4 fallback: the file back at P0, the error 0 on success.
int FallBackToV4(KvtMgr& mgr, CFile* file, uint64_t p0, int* error, HxProgress* progress, int mask) {
  // The version 4 reader starts with the legacy header at the current position, so it needs the
  // file back at the project's first byte.
  file->Seek(static_cast<int64_t>(p0), CFile::begin);
  // A local code is used because the version 5 attempt may already have left one in *error; the
  // result of this read replaces it either way.
  int code = 0;
  const int ok = KvtPrjReadV4Project(mgr, file, &code, progress, mask);
  KvtPrjSetError(error, ok ? 0 : code);
  return ok;
}

// The list head of a section and its item offsets; false when unreadable.
bool ReadItemList(CFile* file, _ITEMLIST5& list, std::vector<int32_t>& offsets) {
  // The offsets come back as stored, and their base depends on the section. For entry 19 it is the
  // project's first byte; for the other lists it is the position of the list head.
  return DocReadExact(file, &list, sizeof list) && list.nSize == static_cast<int32_t>(sizeof list) &&
         KvtPrjReadInts(file, list.nCount, offsets);
}

// The bytes of a block at the position into a memory file; null when they
// are not all there.
HxMemFile* ReadBlob(CFile* file, int64_t length) {
  // The caller owns the result and hands it on to a SetBlob call.
  return KvtReadMemFile(file, length).release();
}

// The texts of a _NETLINK5 (offsets from base) into params: the request form
// (Url, UserName, Passwd, OrgPath) or the direct form (server, its second
// text, OrgPath). The position ends behind the last text read.
void ReadNetTexts(CFile* file, uint64_t base, const _NETLINK5& link, bool direct, NetConnectParams& params) {
  // The slot number decides which text is meant, and the two forms assign the slots differently:
  // OrgPath is slot 3 in the request form and slot 2 in the direct form, which has no slot 3.
  std::u16string* request[4] = {&params.m_strUrl, &params.m_strUserName, &params.m_strPasswd, &params.m_strOrgPath};
  std::u16string* directTexts[4] = {&params.m_strDirectServer, &params.m_strDirectName, &params.m_strOrgPath,
                                    nullptr};
  for (int i = 0; i < 4; ++i) {
    std::u16string* target = direct ? directTexts[i] : request[i];
    const _FILEPTR4& fp = link.fp[i];
    // A text with no size, or one whose offset cannot be reached, leaves the member of params as
    // it was.
    if (!target || fp.nSize <= 0) continue;
    if (!KvtPrjSeek(file, base, fp.nOffset)) continue;
    KvtPrjReadNarrow(file, fp.nSize, *target);
  }
  if (direct) params.m_nDirectPort = link.nPort;
}

std::u16string ConnectText(const NetConnectParams& params, bool direct) {
  // Names just the server or address and the path. In the direct form, server "maps" and path
  // "a/b" give " Connecting to maps : a/b ". The result serves as progress text and as the path in
  // a file status.
  return HxFormat(u" Connecting to %s : %s ", direct ? params.m_strDirectServer.c_str() : params.m_strUrl.c_str(),
                  params.m_strOrgPath.c_str());
}

// Display modes of a _ITEMLIST5 at the position, items at base + offset;
// item 0 becomes the default display mode.
void ReadDispModeList(CFile* file, uint64_t base, KvtMgr& mgr, bool apply) {
  // The list head is read from the current position, so the caller must have moved the file there;
  // base is used for the items alone.
  _ITEMLIST5 list{};
  std::vector<int32_t> offsets;
  if (ReadItemList(file, list, offsets)) {
    for (size_t k = 0; k < offsets.size(); ++k) {
      if (!KvtPrjSeek(file, base, offsets[k])) continue;
      auto mode = std::make_unique<KvtDispMode>();
      if (!mode->ReadLegacy(file, nullptr, nullptr)) continue;
      // The test uses the item's place in the file. If item 0 cannot be read, item 1 does not
      // become the default in its stead.
      KvtPrjPlaceDispMode(mgr, std::move(mode), k == 0);
      // The mode has been moved away by now, so the default one is fetched from the project again.
      if (k == 0 && apply) mgr.GetDispMode()->Apply(&mgr, 1);
    }
  }
  // Also called when the list was empty or could not be read.
  KvtPrjDispModesRead(mgr);
}

// The shape set of entry 27: an item head, then a narrow path of nPathLen
// bytes (loaded, or fetched with flag 1 and marked so) or nEmbedSize bytes of
// the set's image; the set read replaces the project's.
void ReadV5ShapeSet(KvtMgr& mgr, CFile* file) {
  _ITEMHEAD head{};
  if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head)) return;
  std::unique_ptr<KvtQShape> shapes;
  // The path length is looked at first; the image size in v[1] counts only when there is no path.
  if (head.v[0] > 0) {
    std::u16string stored;
    if (KvtPrjReadNarrow(file, head.v[0], stored)) shapes = KvtPrjLoadStoredQShape(mgr, stored, 1);
  } else {
    shapes = KvtPrjReadEmbeddedQShape(file, head.v[1]);
  }
  KvtPrjInstallQShape(mgr, std::move(shapes));
}

// ReadHeader has to run first: it sets m_p0 and m_head, on which Entry, SeekTo and all section
// methods depend. Sections are then found by offset, so most can be read in any order, but the
// title and password must be known before the layers.
class V5Reader : KvtPrjReaderBase {
public:
  V5Reader(KvtMgr& mgr, CFile* file, int* error, HxProgress* progress, uint32_t mask)
      : KvtPrjReaderBase(mgr, file, error, progress, mask) {}

  int Run();

private:
  const _FILEPTR4& Entry(int n) const { return m_head.fp[n]; }
  bool Present(int n) const { return Entry(n).nSize > 0; }
  // Offsets count from the project's first byte, because a project can be embedded in the middle
  // of another file. With m_p0 at 1000, offset 3072 is file position 4072.
  bool SeekTo(int64_t offset) { return KvtPrjSeek(m_file, m_p0, offset); }
  int Stopped() {
    KvtPrjSetError(m_error, kPrjErrStopped);
    return 0;
  }
  // Places items by the folder records of `treeEntry` (when present), else
  // all in the root; deletes what finds no place.
  template <class T>
  void PlaceTree(int treeEntry, bool present, KvtFolder<T>* root, KvtPrjMemberList<T>& members) {
    members.HandOver([&](std::vector<T*>& items, std::vector<T*>& refused) {
      // Folder records that cannot be read are treated like absent ones, so placing has no failure
      // to report here, unlike in the version 4 reader.
      const bool placed = present && SeekTo(Entry(treeEntry).nOffset) && root->ReadV5Tree(m_file, items, refused);
      if (!placed) KvtPrjAddToRoot(root, items, refused);
    });
  }
  // A layer or table by path, made as `doc`; null when not loaded. `stop` on a cancel.
  template <class T>
  std::unique_ptr<T> LoadByPath(std::unique_ptr<T> doc, const std::u16string& stored, int kind, int visible,
                                int lockMode, HxProgress* progress, bool& stop);
  int ReadHeader();
  void ReadHMesh(const _DOCREF5& ref);
  void ReadTin();
  int ReadLayers();
  void ReadRenderParams();
  int ReadDbs();
  void ReadExtraRenderParams();
  void ReadScript();
  void ReadLinked();
  void ReadBlobs();
  void ReadSubProjects();
  void ReadPrintInfos();

  uint64_t m_p0 = 0;
  _PROJHEAD5 m_head{};
};

// Gives 1 when the project can be read on, 0 when it is refused with the error set, and -1 when it
// is not in this layout and Run should try version 4.
int V5Reader::ReadHeader() {
  const std::u16string filePath = m_file->GetFilePath();
  if (!filePath.empty() && m_mgr.GetPathName().empty()) m_mgr.SetPathName(filePath);
  m_p0 = m_file->GetPosition();
  LegacyFileHeader legacy;
  if (!DocReadExact(m_file, &legacy, sizeof legacy)) {
    KvtPrjSetError(m_error, kPrjErrShort);
    return -1;
  }
  const std::string password = KvtPrjNarrowPassword(m_mgr, 256);
  int code = 0;
  const int checked = CheckFileHeader(&legacy, &code, password.c_str());
  bool waived = false;
  // The level is compared as a signed byte, so a stored 0xC8 counts as -56 and goes to the version
  // 4 reader.
  if (!checked || legacy.nClass != 0 || static_cast<int8_t>(legacy.nLevel) < 5) {
    // A wrong password is let pass when nothing but the two images is asked for. The project's
    // password and the check of the header copy are then skipped.
    if (!checked && code == kPrjErrPassword && m_mask == kImagesOnlyMask) {
      waived = true;
    } else if (!checked && (code == 1004 || code == kPrjErrPassword)) {
      KvtPrjSetError(m_error, code);
      return 0;
    } else {
      return -1;
    }
  }
  // The length is bounded by the field, which may be filled to its last byte without a terminating
  // zero.
  const std::string identifier(legacy.szPassword, ::strnlen(legacy.szPassword, sizeof legacy.szPassword));
  // Must happen before ReadLayers, which passes the project's password on to each layer.
  if (!waived) m_mgr.SetPassword(HxNarrowToCString(identifier.c_str()), 0);
  if (!DocReadExact(m_file, &m_head, sizeof m_head) || m_head.nSize != static_cast<int32_t>(sizeof m_head)) {
    KvtPrjSetError(m_error, kPrjErrShort);
    return -1;
  }
  if (!identifier.empty() && !waived) {
    _PROJHEAD5 copy{};
    if (!DocReadExact(m_file, &copy, sizeof copy)) {
      KvtPrjSetError(m_error, kPrjErrHeader);
      return 0;
    }
    // The copy lies directly behind the header. Run through HxScramble with the identifier as key,
    // it must equal the header byte for byte; a difference refuses the project and does not lead
    // to version 4.
    HxScramble(&copy, sizeof copy, identifier.data(), static_cast<int>(identifier.size()), 0);
    if (std::memcmp(&copy, &m_head, sizeof copy) != 0) {
      KvtPrjSetError(m_error, kPrjErrHeader);
      return 0;
    }
  }
  std::u16string title;
  // Read along with the header so that the folders, which take their name from GetTitle later, get
  // the right title.
  if (Present(kV5Title) && SeekTo(Entry(kV5Title).nOffset) && KvtPrjReadNarrow(m_file, Entry(kV5Title).nSize, title)) {
    m_mgr.SetTitle(title);
    m_mgr.SetModified(0);
  }
  return 1;
}

// Layers and tables return 0 only on a cancel, and that ends the read. Sections that fail
// otherwise are left out, and the final layer count decides whether the project is usable.
int V5Reader::Run() {
  NotifyLevelGuard quiet(0);
  // Kept for the fallback, since ReadHeader moves the file.
  const uint64_t start = m_file->GetPosition();
  const int header = ReadHeader();
  if (header < 0) return FallBackToV4(m_mgr, m_file, start, m_error, m_progress, static_cast<int>(m_mask));
  if (header == 0) return 0;
  if (Has(kPrjMaskLayers) && Present(kV5Layers) && !ReadLayers()) return 0;
  if (Has(kPrjMaskRenderParams) && Present(kV5RenderParams)) ReadRenderParams();
  if (Has(kPrjMaskDispModes) && Present(kV5DispModes)) {
    // The file is moved to the list head first, and the same position is passed as the base of the
    // item offsets.
    if (SeekTo(Entry(kV5DispModes).nOffset)) ReadDispModeList(m_file, m_p0 + Entry(kV5DispModes).nOffset, m_mgr, false);
  }
  if (Has(kPrjMaskPalette) && Present(kV5Palette) && SeekTo(Entry(kV5Palette).nOffset)) {
    auto params = std::make_unique<RenderParams>();
    if (params->ReadLegacy(m_file, nullptr, nullptr)) {
      params->SetModified(0);
      m_mgr.SetStoredRenderParams(params.release());
    }
  }
  if (Has(kPrjMaskSysEnv) && Present(kV5SysEnv) && SeekTo(Entry(kV5SysEnv).nOffset)) {
    uint8_t record[kSysEnvRec5Size];
    // A record that is not complete leaves the system environment unchanged.
    if (DocReadExact(m_file, record, sizeof record)) KvtSysEnvReadV5Record(*m_mgr.GetSysEnv(), record);
  }
  if (Has(kPrjMaskDbs) && Present(kV5Dbs) && !ReadDbs()) return 0;
  if (Has(0x40) && Present(kV5Blob) && SeekTo(Entry(kV5Blob).nOffset))
    if (HxMemFile* blob = ReadBlob(m_file, Entry(kV5Blob).nSize)) m_mgr.SetBlob(kTableLinkBlob, blob);
  if (Has(kPrjMaskMemo) && Present(kV5Memo) && SeekTo(Entry(kV5Memo).nOffset))
    KvtPrjReadNarrow(m_file, Entry(kV5Memo).nSize, m_mgr.PrjStore().m_strMemo);
  if (Has(kPrjMaskHMesh) && Present(kV5HMesh) && SeekTo(Entry(kV5HMesh).nOffset)) {
    _DOCREF5 ref{};
    if (DocReadExact(m_file, &ref, sizeof ref) && ref.nSize == static_cast<int32_t>(sizeof ref)) {
      // Set from the reference record even if the elevation project itself then fails to load.
      m_mgr.SetHMeshScaleCtrl(ref.scaleControl);
      ReadHMesh(ref);
    }
  }
  // Member 0 is in entry 12 and member 1 in entry 13; in version 4 they are in 8 and 9.
  for (const int member : {0, 1}) {
    const int entry = member == 0 ? 12 : 13;
    if (Has(member == 0 ? kPrjMaskWai : kPrjMaskWaLine) && Present(entry) && SeekTo(Entry(entry).nOffset))
      KvtPrjReadLegacyWide(m_mgr, m_file, Entry(entry).nSize, member, entry);
  }
  for (const KvtPrjSkippedSection& skipped : kSkippedV5)
    if (Has(skipped.mask) && Present(skipped.entry))
      KvtPrjLogSkipped(u"KvtMgr::ReadOldProjectBody", skipped.entry, skipped.what);
  if (Has(kPrjMaskTin) && Present(kV5Tin) && SeekTo(Entry(kV5Tin).nOffset)) ReadTin();
  if (Has(kPrjMaskExtraRenderParams) && Present(kV5ExtraRenderParams)) ReadExtraRenderParams();
  if (Has(kPrjMaskPrintInfos) && Present(kV5PrintInfos)) ReadPrintInfos();
  if (Has(kPrjMaskScript) && Present(kV5Script)) ReadScript();
  // A linked project may itself link to another. The depth limit ends such a chain, and a link
  // beyond it is passed over without an error.
  if (Has(kPrjMaskAreaMap) && Present(kV5Linked) && KvtPrjAreaMapDepth() < kPrjMaxAreaMapDepth) ReadLinked();
  if (Has(kPrjMaskMaps) && Present(kV5Blobs)) ReadBlobs();
  if (Has(kPrjMaskQShape) && Present(kV5QShape) && SeekTo(Entry(kV5QShape).nOffset)) ReadV5ShapeSet(m_mgr, m_file);
  // While a sub-project is being read the counter is above 0, so the sub-projects of a sub-project
  // are not followed.
  if (Has(kPrjMaskBkProjects) && Present(kV5SubProjects) && t_subProjectSection == 0) ReadSubProjects();
  m_mgr.RebuildLayerList();
  // Fails with kPrjErrNoLayer even though the other sections have been stored by now.
  if (Has(kPrjMaskLayers) && m_mgr.GetLayerFolder()->GetCount(9999) < 1) {
    KvtPrjSetError(m_error, kPrjErrNoLayer);
    return 0;
  }
  m_mgr.SetModified(0);
  m_mgr.SetFormatVersion(500);
  return 1;
}

// Unlike the version 4 counterpart it does not restore the file position, since its callers seek
// to each record by offset. The file status is added whether or not the member loaded.
template <class T>
std::unique_ptr<T> V5Reader::LoadByPath(std::unique_ptr<T> doc, const std::u16string& stored, int kind, int visible,
                                        int lockMode, HxProgress* progress, bool& stop) {
  KvtFileStatus status;
  KvtPrjMemberRef<T> ref;
  ref.strStored = stored;
  ref.nKind = kind;
  ref.nLockMode = lockMode;
  ref.pProgress = progress;
  ref.pFetchProgress = progress;
  int error = 0;
  doc = KvtPrjLoadMember(m_mgr, std::move(doc), ref, status, error);
  if (doc) doc->SetVisible(visible);
  // Reports a cancel through stop, so the caller can tell it from a member that merely failed and
  // keeps a null place.
  stop = !doc && status.nError == kPrjErrStopped;
  AddStatus(status);
  return doc;
}

// A layer list that cannot be read returns 1 like an empty one; the layer count at the end of Run
// then decides.
int V5Reader::ReadLayers() {
  const int64_t at = Entry(kV5Layers).nOffset;
  _ITEMLIST5 list{};
  std::vector<int32_t> offsets;
  if (!SeekTo(at) || !ReadItemList(m_file, list, offsets)) return 1;
  KvtPrjMemberList<KvtLayer> layers;
  for (int32_t offset : offsets) {
    _DOCREF5 ref{};
    // Item offsets count from the list head. With the list at offset 5000 and an item offset of
    // 120, the record is at m_p0 + 5120.
    if (!SeekTo(at + offset) || !DocReadExact(m_file, &ref, sizeof ref) ||
        ref.nSize != static_cast<int32_t>(sizeof ref))
      continue;
    auto layer = std::make_unique<KvtLayer>();
    // Given to the layer before it is read, so that its own reader has them at hand.
    layer->SetPassword(m_mgr.GetPassword(), m_mgr.GetProtectMode());
    // Behind the record stands either the layer itself or, when nPathLen is positive, a path of
    // that many bytes.
    if (ref.nPathLen < 1) {
      int error = 0;
      layer = KvtPrjLoadEmbedded<KvtLayer>(m_mgr, std::move(layer), [this](KvtLayer& member, int* code) {
        return member.ReadOldEmbedded(m_file, code, m_progress, -1);
      }, error);
      if (layer) layer->SetVisible(ref.bVisible);
      else if (error == kPrjErrStopped) return Stopped();
    } else {
      std::u16string stored;
      bool stop = false;
      if (KvtPrjReadNarrow(m_file, ref.nPathLen, stored))
        layer = LoadByPath(std::move(layer), stored, 2, ref.bVisible, ref.nLockMode, m_progress, stop);
      else
        layer.reset();
      // On a cancel the method ends before PlaceTree, so none of the layers read so far reaches
      // the folder.
      if (stop) return Stopped();
    }
    if (layer) layer->SetMgr(&m_mgr);
    layers.Add(std::move(layer));
  }
  PlaceTree(kV5LayerTree, Present(kV5LayerTree), m_mgr.GetLayerFolder(), layers);
  // Follows PlaceTree because the layer has to be in the folder first. The stored value is passed
  // on directly, while version 4 looks up an id by position.
  m_mgr.SetBaseLayer(list.nCurrent, 1);
  m_mgr.RebuildLayerList();
  m_mgr.GetLayerFolder()->SetName(m_mgr.GetTitle());
  m_mgr.GetLayerFolder()->SetModified(0, 0, 9999);
  return 1;
}

void V5Reader::ReadRenderParams() {
  const int64_t at = Entry(kV5RenderParams).nOffset;
  _ITEMLIST5 list{};
  std::vector<int32_t> offsets;
  KvtPrjMemberList<RenderParams> sets;
  if (SeekTo(at) && ReadItemList(m_file, list, offsets)) {
    for (int32_t offset : offsets) {
      std::unique_ptr<RenderParams> set;
      _ITEMHEAD head{};
      if (SeekTo(at + offset)) {
        const uint64_t item = m_file->GetPosition();
        DocReadExact(m_file, &head, sizeof head);
        // The first integer tells two forms apart. If it equals the size of _ITEMHEAD, a path of
        // v[0] bytes follows; otherwise the item is the set itself and is read again from its
        // first byte.
        if (head.nSize == static_cast<int32_t>(sizeof head)) {
          std::u16string stored;
          if (KvtPrjReadNarrow(m_file, head.v[0], stored) && !stored.empty()) {
            // This status is not added to the project's list, so a set that fails to load leaves
            // no entry there.
            KvtFileStatus scratch;
            int error = 0;
            bool local = false;
            const bool net = m_mgr.IsNetLinked();
            set = KvtPrjLoadOlder(m_mgr, std::make_unique<RenderParams>(), stored, false, 0, nullptr, nullptr,
                                  scratch, error, local);
            // In a network-linked project, a set that did not arrive but gave no error is replaced
            // by one with default values.
            if (!set && net && error == 0) set = std::make_unique<RenderParams>();
          }
        } else {
          m_file->Seek(static_cast<int64_t>(item), CFile::begin);
          set = std::make_unique<RenderParams>();
          if (!set->ReadLegacy(m_file, nullptr, nullptr)) set.reset();
        }
      }
      if (set) {
        set->SetMgr(&m_mgr);
        set->SetModified(0);
      }
      // Added even when null, so that the folder records still match the sets behind it.
      sets.Add(std::move(set));
    }
  }
  KvtFolder<RenderParams>* root = m_mgr.GetRenderParamsFolder();
  // Runs even if the list could not be read; the folder then gets its name and state with no new
  // sets.
  PlaceTree(kV5RenderParamsTree, Entry(kV5RenderParamsTree).nSize >= 1, root, sets);
  root->SetName(m_mgr.GetTitle());
  root->SetModified(0, 0, 9999);
}

int V5Reader::ReadDbs() {
  const int64_t at = Entry(kV5Dbs).nOffset;
  _ITEMLIST5 list{};
  std::vector<int32_t> offsets;
  if (!SeekTo(at) || !ReadItemList(m_file, list, offsets)) return 1;
  KvtPrjMemberList<KvtDb> tables;
  for (int32_t offset : offsets) {
    _DBREF5 ref{};
    if (!SeekTo(at + offset) || !DocReadExact(m_file, &ref, sizeof ref) ||
        ref.nSize != static_cast<int32_t>(sizeof ref))
      continue;
    // The link offset counts from here, the end of the record, and not from the list head. With
    // end at 8000 and nLinkOffset 200, the block starts at 8200.
    const uint64_t end = m_file->GetPosition();
    std::unique_ptr<KvtDb> db = KvtPrjNewMemberTable(m_mgr);
    if (ref.nPathLen < 1) {
      int error = 0;
      db = KvtPrjLoadEmbedded<KvtDb>(m_mgr, std::move(db), [this](KvtDb& member, int* code) {
        return member.ReadLegacy(m_file, code, m_progress, -1);
      }, error);
      // Decides from the table and the error code whether reading goes on; a refusal is reported
      // as a cancel.
      if (!KvtPrjKeepEmbeddedTable(m_mgr, db.get(), error)) return Stopped();
      if (db) db->SetVisible(ref.bVisible);
    } else {
      std::u16string stored;
      bool stop = false;
      if (KvtPrjReadNarrow(m_file, ref.nPathLen, stored))
        db = LoadByPath(std::move(db), stored, 3, ref.bVisible, ref.nLockMode, nullptr, stop);
      else
        db.reset();
      if (stop) return Stopped();
    }
    // Read after the table, whose loading moves the file, hence the seek from the saved position.
    // The block is attached only to a table that loaded.
    if (db && ref.bLink && ref.nLinkSize > 0 && ref.nLinkOffset >= 0 &&
        DocSeekBlock(m_file, end, ref.nLinkOffset, static_cast<uint64_t>(ref.nLinkSize)))
      if (HxMemFile* link = ReadBlob(m_file, ref.nLinkSize)) db->KvtBase::SetBlob(kTableLinkBlob, link);
    if (db) db->SetMgr(&m_mgr);
    tables.Add(std::move(db));
  }
  PlaceTree(kV5DbTree, Present(kV5DbTree), m_mgr.GetDbFolder(), tables);
  m_mgr.GetDbFolder()->SetModified(0, 0, 9999);
  return 1;
}

void V5Reader::ReadExtraRenderParams() {
  _ITEMLIST5 list{};
  std::vector<int32_t> offsets;
  if (!SeekTo(Entry(kV5ExtraRenderParams).nOffset) || !ReadItemList(m_file, list, offsets)) return;
  std::vector<RenderParams*> sets;
  // Starts from the sets the project already has and appends to them, since the whole list is
  // handed back at the end.
  m_mgr.GetExtraRenderParams(sets);
  for (int32_t offset : offsets) {
    // These offsets count from the project's first byte and not from the list head, unlike those
    // of the other sections.
    if (!SeekTo(offset)) continue;
    auto set = std::make_unique<RenderParams>();
    if (set->ReadLegacy(m_file, nullptr, nullptr)) sets.push_back(set.release());
  }
  m_mgr.SetExtraRenderParams(sets);
}

void V5Reader::ReadScript() {
  _SECTIONHEAD5 head{};
  if (!SeekTo(Entry(kV5Script).nOffset) || !DocReadExact(m_file, &head, sizeof head) ||
      head.nSize != static_cast<int32_t>(sizeof head))
    return;
  // A length of 0 means there is no script text; the event flags in the head are still applied
  // below.
  if (head.nLength != 0) {
    std::unique_ptr<HxMemFile> source = KvtReadMemFile(m_file, static_cast<int64_t>(head.nLength));
    if (source) {
      HxMemFile copy(TRUE);
      int encoding = 0;
      if (CopyProjectScript(source.get(), &copy, 0, &encoding)) {
        // The copied text has no terminator of its own, and the conversion reads the buffer as a C
        // string.
        const uint8_t zeros[2] = {0, 0};
        copy.Write(zeros, sizeof zeros);
        m_mgr.SetScript(HxNarrowToCString(reinterpret_cast<const char*>(copy.GetBufferPtr())).c_str(), 0);
      }
    }
  }
  // Reached also when the script text was refused or could not be read.
  KvtPrjSetScriptFlagsV5(m_mgr, &head.nFlags);
}

void V5Reader::ReadLinked() {
  _SECTIONHEAD5 head{};
  if (!SeekTo(Entry(kV5Linked).nOffset) || !DocReadExact(m_file, &head, sizeof head) ||
      head.nSize != static_cast<int32_t>(sizeof head))
    return;
  auto linked = std::make_unique<KvtMgr>(nullptr, 1);
  // Run compares this depth with its limit, so it has to be raised before the nested read starts.
  ++KvtPrjAreaMapDepth();
  // A length other than 0 is that of a path. With 0 the linked project is embedded right behind
  // this head and is read from the current position, which becomes its own base for offsets.
  if (head.nLength != 0) {
    KvtFileStatus status;
    std::u16string stored;
    int error = 0;
    bool local = false;
    if (KvtPrjReadNarrow(m_file, static_cast<int64_t>(head.nLength), stored))
      linked = KvtPrjLoadOlder(m_mgr, std::move(linked), stored, false, 1, nullptr, nullptr, status, error, local);
    else
      linked.reset();
    // The lock result simply repeats the load result, and a successful load clears the error code.
    status.bLoaded = linked ? 1 : 0;
    status.nLockResult = status.bLoaded;
    status.nError = linked ? 0 : error;
    if (linked && local) linked->GetDbFolder()->SetKind(1);
    AddStatus(status);
  } else if (!KvtPrjReadOldProject(*linked, m_file, nullptr, nullptr)) {
    linked.reset();
  } else {
    linked->GetDbFolder()->SetKind(1);
  }
  --KvtPrjAreaMapDepth();
  if (linked) m_mgr.SetLinkedProject(linked.release());
}

void V5Reader::ReadBlobs() {
  const int64_t at = Entry(kV5Blobs).nOffset;
  // For this section the directory's size field is a number of records, not a length in bytes.
  const int32_t count = Entry(kV5Blobs).nSize;
  // Checked in 64 bits before the vector is sized, so a damaged count cannot ask for more memory
  // than the file could fill.
  if (!SeekTo(at) || static_cast<uint64_t>(count) * sizeof(_BLOBENTRY5) > DocRemaining(m_file)) return;
  std::vector<_BLOBENTRY5> entries(static_cast<size_t>(count));
  if (!DocReadExact(m_file, entries.data(), entries.size() * sizeof(_BLOBENTRY5))) return;
  for (const _BLOBENTRY5& entry : entries) {
    if (entry.nSize <= 0 || !SeekTo(at + entry.nOffset)) continue;
    // Id 2 is stored under key 258; other ids are their own key, so id 5 stays 5.
    if (HxMemFile* blob = ReadBlob(m_file, entry.nSize)) m_mgr.SetBlob(entry.nId == 2 ? 258 : entry.nId, blob);
  }
}

void V5Reader::ReadSubProjects() {
  const int64_t at = Entry(kV5SubProjects).nOffset;
  _ITEMLIST5 list{};
  std::vector<int32_t> offsets;
  KvtPrjMemberList<KvtMgr> projects;
  // Raised before the nested reads so that their Run skips this section.
  ++t_subProjectSection;
  if (SeekTo(at) && ReadItemList(m_file, list, offsets)) {
    // Takes the status of each sub-project and is not added to this project's list.
    KvtFileStatus scratch;
    for (int32_t offset : offsets) {
      if (!SeekTo(at + offset)) continue;
      if (KvtMgr* project = ReadV5SubProject(&m_mgr, m_file, &scratch)) {
        project->KvtBase::SetMgr(&m_mgr);
        projects.Add(std::unique_ptr<KvtMgr>(project));
      }
    }
  }
  --t_subProjectSection;
  KvtFolder<KvtMgr>* root = m_mgr.GetSubProjectFolder();
  PlaceTree(kV5SubProjectTree, Entry(kV5SubProjectTree).nSize >= 1, root, projects);
  root->SetName(m_mgr.GetTitle());
  root->SetModified(0, 0, 9999);
}

// The print layouts in their older fixed form: item 0 is the project's
// current layout, the others go to the print-layout tree by its folder
// records (entry 23), else into its root.
void V5Reader::ReadPrintInfos() {
  const int64_t at = Entry(kV5PrintInfos).nOffset;
  _ITEMLIST5 list{};
  std::vector<int32_t> offsets;
  KvtPrjMemberList<KvtPrintInfo> layouts;
  if (SeekTo(at) && ReadItemList(m_file, list, offsets)) {
    for (size_t k = 0; k < offsets.size(); ++k) {
      if (!SeekTo(at + offsets[k])) continue;
      auto layout = std::make_unique<KvtPrintInfo>();
      if (!layout->ReadLegacy(m_file, nullptr)) continue;
      // A layout that comes back non-null goes on to the tree. Position 0 counts by the file, so
      // an unreadable first item does not make the second one the current layout.
      if ((layout = KvtPrjPlaceLayout(m_mgr, std::move(layout), k == 0))) layouts.Add(std::move(layout));
    }
  }
  KvtFolder<KvtPrintInfo>* root = m_mgr.GetPrintInfoFolder();
  PlaceTree(kV5PrintInfoTree, Entry(kV5PrintInfoTree).nSize >= 1, root, layouts);
  root->SetName(m_mgr.GetTitle());
  root->SetModified(0, 0, 9999);
}

}  // namespace

// Reads from the current position and picks one of three ways: the version 4 reader, the version 5
// body in this file, or a network link that leads to the project elsewhere. A CFileException in
// any of them becomes kPrjErrShort.
int KvtPrjReadOldProject(KvtMgr& project, CFile* file, int* error, HxProgress* progress) {
  if (!file) return 0;
  try {
    const uint64_t p0 = file->GetPosition();
    LegacyFileHeader legacy;
    if (!DocReadExact(file, &legacy, sizeof legacy)) {
      const int ok = FallBackToV4(project, file, p0, error, progress, -1);
      if (!ok) KvtPrjSetError(error, kPrjErrShort);
      return ok;
    }
    const std::string password = KvtPrjNarrowPassword(project, 1024);
    int code = 0;
    const int checked = CheckFileHeader(&legacy, &code, password.c_str());
    // The same test as in ReadHeader, but without the exception for an images-only read, because
    // this entry point reads all sections.
    if (!checked || legacy.nClass != 0 || static_cast<int8_t>(legacy.nLevel) < 5) {
      if (!checked && (code == 1004 || code == kPrjErrPassword)) {
        KvtPrjSetError(error, code);
        return 0;
      }
      return FallBackToV4(project, file, p0, error, progress, -1);
    }
    _PROJHEAD5 head{};
    if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head)) {
      const int ok = FallBackToV4(project, file, p0, error, progress, -1);
      if (!ok) KvtPrjSetError(error, kPrjErrShort);
      return ok;
    }
    const bool http = head.nHttpLink != 0;
    if (!http && head.nDirectLink == 0) {
      // The body reader reads both headers again itself, so it must start at the first byte.
      file->Seek(static_cast<int64_t>(p0), CFile::begin);
      return KvtPrjReadOldProjectBody(project, file, error, progress, -1);
    }
    // The network-linked form: the block names where the project lives.
    _NETLINK5 link{};
    // If both links are set the request form wins. The link's offset counts from the project's
    // first byte.
    if (!KvtPrjSeek(file, p0, http ? head.nHttpLink : head.nDirectLink) || !DocReadExact(file, &link, sizeof link) ||
        link.nSize != static_cast<int32_t>(sizeof link)) {
      KvtPrjSetError(error, kPrjErrHeader);
      return 0;
    }
    NetConnectParams* params = project.GetNetConnectParams(1);
    // The parameters must be complete before OpenNetFile, which is given no path here.
    ReadNetTexts(file, p0, link, !http, *params);
    if (progress) progress->SetText(ConnectText(*params, !http));
    std::unique_ptr<CFile> remote(project.OpenNetFile(nullptr, 0, progress));
    if (!remote) {
      KvtPrjSetError(error, kPrjErrShort);
      return 0;
    }
    remote->SeekToBegin();
    // The remote project is read into the same object. The display modes, blob and shape set
    // stored in the local file are applied afterwards, because they are meant to replace the
    // remote ones.
    const int result = KvtPrjRead(project, remote.get(), error, progress, -1, 0);
    remote.reset();
    const _FILEPTR4& modes = head.fp[kV5DispModes];
    if (modes.nSize > 0 && KvtPrjSeek(file, p0, modes.nOffset)) {
      // The remote display modes are dropped only when the local file has a section of its own to
      // put in their place.
      project.ClearDispModes(1);
      ReadDispModeList(file, p0 + static_cast<uint64_t>(modes.nOffset), project, true);
    }
    const _FILEPTR4& blob = head.fp[kV5Blob];
    if (blob.nSize > 0 && KvtPrjSeek(file, p0, blob.nOffset))
      if (HxMemFile* data = ReadBlob(file, blob.nSize)) project.SetBlob(kTableLinkBlob, data);
    const _FILEPTR4& shapes = head.fp[kV5QShape];
    if (shapes.nSize > 0 && KvtPrjSeek(file, p0, shapes.nOffset)) ReadV5ShapeSet(project, file);
    project.SetModified(0);
    project.GetLayerFolder()->SetModified(0, 0, 9999);
    project.GetDbFolder()->SetModified(0, 0, 9999);
    return result;
  } catch (const CFileException&) {
    KvtPrjSetError(error, kPrjErrShort);
    return 0;
  }
}

int KvtPrjReadOldProjectBody(KvtMgr& project, CFile* file, int* error, HxProgress* progress, int mask) {
  if (!file) return 0;
  try {
    return V5Reader(project, file, error, progress, static_cast<uint32_t>(mask)).Run();
  } catch (const CFileException&) {
    KvtPrjSetError(error, kPrjErrShort);
    return 0;
  }
}

// The caller owns the project returned. A sub-project whose file opened but could not be read is
// still returned, with the failure noted in the status, so that it keeps its place in the tree.
KvtMgr* ReadV5SubProject(KvtMgr* parent, CFile* file, KvtFileStatus* status) {
  if (!parent || !file) return nullptr;
  KvtFileStatus scratch;
  KvtFileStatus& st = status ? *status : scratch;
  // Base for the offsets of the link texts and of the display modes below.
  const uint64_t q = file->GetPosition();
  _ITEMHEAD head{};
  if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head)) return nullptr;
  const int32_t pathLen = head.v[0];
  std::unique_ptr<KvtMgr> sub;
  auto readFrom = [&](CFile* opened) {
    // Takes over the opened file, so it is closed on every way out.
    std::unique_ptr<CFile> owned(opened);
    int code = 0;
    owned->SeekToBegin();
    if (KvtPrjReadOldProjectBody(*sub, owned.get(), &code, nullptr, kSubProjectMask)) {
      st.bLoaded = 1;
      st.nLockResult = 1;
    } else {
      st.bLoaded = 0;
      st.nError = code;
    }
  };
  // A length other than 0 means a path follows the head; 0 means a _NETLINK5 block follows
  // instead.
  if (pathLen != 0) {
    std::u16string stored;
    if (!KvtPrjReadNarrow(file, pathLen, stored)) return nullptr;
    sub = std::make_unique<KvtMgr>(nullptr, 1);
    sub->KvtBase::SetMgr(parent);
    const KvtResolvedPath resolved = KvtPrjResolveReference(*parent, stored, false, st);
    // Marks the end of the path, where the sub-project's display mode list begins.
    const uint64_t back = file->GetPosition();
    const bool net = parent->IsNetLinked();
    CFile* opened = nullptr;
    int error = 0;
    if (net) opened = parent->OpenNetFile(st.strRealPath.c_str(), 0, nullptr);
    else if (KvtPrjMayOpen(resolved, &error)) opened = KvtPrjOpenResolved(resolved);
    if (opened) {
      readFrom(opened);
    } else {
      st.bLoaded = 0;
      st.nError = net ? 0 : kPrjErrNotOpened;
      if (net) return nullptr;
    }
    if (!net) sub->SetPathName(st.strRealPath);
    file->Seek(static_cast<int64_t>(back), CFile::begin);
  } else {
    _NETLINK5 link{};
    if (!DocReadExact(file, &link, sizeof link) || link.nSize != static_cast<int32_t>(sizeof link)) return nullptr;
    sub = std::make_unique<KvtMgr>(nullptr, 1);
    NetConnectParams* params = sub->GetNetConnectParams(1);
    const uint64_t afterLink = file->GetPosition();
    ReadNetTexts(file, q, link, false, *params);
    bool anyText = false;
    for (int i = 0; i < 4; ++i) anyText = anyText || link.fp[i].nSize > 0;
    // Without any text, the display mode list follows the link block directly; otherwise it
    // follows the last text read.
    if (!anyText) file->Seek(static_cast<int64_t>(afterLink), CFile::begin);
    st.strPath = st.strRealPath = ConnectText(*params, false);
    sub->KvtBase::SetMgr(parent);
    const uint64_t back = file->GetPosition();
    CFile* opened = sub->OpenNetFile(nullptr, 0, nullptr);
    if (!opened) {
      st.bLoaded = 0;
      st.nError = kPrjErrNotOpened;
      return nullptr;
    }
    readFrom(opened);
    file->Seek(static_cast<int64_t>(back), CFile::begin);
  }
  // The modes from the sub-project's own file give way to those stored here in the parent's file.
  // The list is read from the current position, which is why both branches above put the file
  // back.
  sub->ClearDispModes(1);
  ReadDispModeList(file, q, *sub, false);
  sub->KvtBase::SetMgr(parent);
  sub->GetDbFolder()->SetKind(1);
  sub->SetVisible(head.v[2]);
  sub->SetModified(0);
  return sub.release();
}

// Copies the whole source, from its beginning, in blocks of 8192 bytes. The unnamed third argument
// has no effect, and *encoding is set to 0.
int CopyProjectScript(CFile* src, HxMemFile* dst, int, int* encoding) {
  if (!src || !dst) return 0;
  HxMemFile whole(TRUE);
  src->SeekToBegin();
  uint8_t block[8192];
  for (;;) {
    const unsigned n = src->Read(block, sizeof block);
    if (n == 0) break;
    whole.Write(block, n);
  }
  if (encoding) *encoding = 0;
  const uint64_t length = whole.GetLength();
  const uint8_t* bytes = whole.GetBufferPtr();
  // A script that starts with the mark for scrambled text is refused before anything is written to
  // dst. An empty source succeeds and writes nothing.
  if (length > kScrambledScriptMagicLength &&
      std::memcmp(bytes, kScrambledScriptMagic, kScrambledScriptMagicLength) == 0)
    return 0;
  if (length > 0) dst->Write(bytes, static_cast<unsigned>(length));
  return 1;
}

void KvtPrjSetScriptFlagsV5(KvtMgr& project, const int32_t* flagWords) {
  if (!flagWords) return;
  // Event n is bit n % 32 of word n / 32. A first word of 0x102 has bits 1 and 8 set and so
  // switches on events 1 and 8. A clear bit leaves the event as it is.
  auto set = [&](int n) {
    if (static_cast<uint32_t>(flagWords[n / 32]) & (1u << (n % 32))) project.SetScriptEvent(n, 1);
  };
  // Bits 0, 4 to 7, 30 and 31 are ignored. Every number used is below 32, so just the first word
  // is read.
  for (int n = 1; n <= 3; ++n) set(n);
  for (int n = 8; n <= 29; ++n) set(n);
}


// The elevation project after its reference record: embedded in form 500, or
// in a file of its own; one that cannot be read is left out.
// The triangulated network: embedded behind its record, or a narrow path
// (fetched with flag 1 for a network-linked project).
void V5Reader::ReadTin() {
  // Run has already moved the file to the record; the path or the embedded network follows right
  // behind it.
  _DOCREF5 ref{};
  if (!DocReadExact(m_file, &ref, sizeof ref) || ref.nSize != static_cast<int32_t>(sizeof ref)) return;
  std::unique_ptr<KvtTin> tin;
  if (ref.nPathLen < 1) {
    tin = KvtPrjReadEmbeddedTin(m_file, u"KvtMgr::ReadOldProjectBody");
  } else {
    std::u16string stored;
    if (KvtPrjReadNarrow(m_file, ref.nPathLen, stored)) tin = KvtPrjLoadStoredTin(m_mgr, stored, 1, nullptr);
  }
  if (tin) m_mgr.SetTin(tin.release());
}

void V5Reader::ReadHMesh(const _DOCREF5& ref) {
  auto mesh = std::make_unique<KvtHMeshMgr>();
  // The caller has read ref, so the file stands at the data behind it: the embedded elevation
  // project, or a path of nPathLen bytes.
  if (ref.nPathLen < 1) {
    int error = 0;
    if (!mesh->ReadLegacy(m_file, &error, nullptr)) {
      HxLogPrint(u"KvtMgr::ReadOldProjectBody(KvtHMeshMgr) not read (%d)", error);
      return;
    }
    mesh->SetUntitled(TRUE);
  } else {
    std::u16string stored;
    if (!KvtPrjReadNarrow(m_file, ref.nPathLen, stored)) return;
    KvtFileStatus status;
    status.nKind = 5;  // the elevation project's document kind
    const int ok = KvtPrjLoadDoc(m_mgr, *mesh, stored, 0, status);
    status.nLockResult = ok;
    // Added before the result is tested, so that a failed load also shows up among the file
    // statuses.
    AddStatus(status);
    if (!ok) return;
  }
  m_mgr.SetHMeshMgr(mesh.release());
}
