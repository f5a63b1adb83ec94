// The version 4 project layout: the 496-byte legacy header, the 1548-byte
// project header with 128 directory entries (file positions), the layer
// records right behind it, and the sections. Members are read in their own
// binary forms. Counts, lengths and offsets are checked against the file.
//
// A member that fails to load keeps a null place in its item list, so the
// folder records still put every later member into its own folder.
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
#include "print/KvtPicture.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjLegacy.h"
#include "project/io/KvtPrjWideLegacy.h"
#include "project/io/KvtPrjReaderBase.h"
#include "project/io/KvtPrjMember.h"
#include "project/io/KvtPrjMemberLoad.h"
#include "project/KvtPrjStore.h"
#include "project/io/ProjectFile.h"
#include "style/RenderParams.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxNotify.h"
#include "util/HxProgress.h"

namespace {

// Indices into the directory m_head.fp. They are positions fixed by the file format, so a value
// must not be renumbered. Entries 8 and 9 are used as plain numbers in Run.
enum : int {
  kV4Title = 0, kV4RenderParams = 1, kV4DispModes = 2, kV4Dbs = 5, kV4Memo = 10, kV4LayerTree = 30, kV4DbTree = 31,
  kV4RenderParamsTree = 32, kV4HMesh = 11,
};

// The two images: their version 4 blocks have no known layout.
constexpr KvtPrjSkippedSection kSkippedV4[] = {
    {7, 0x80, u"index map image"},
    {14, 0x10000, u"thumbnail image"},
};
constexpr int kV4Pictures = 12, kV4Tin = 13;

// Key under which a table keeps its link block; the version 5 reader uses the same value.
constexpr int kTableLinkBlob = 0xF100;
// A link block is a 60-byte head, whose second integer is the record count, and then the records.
// With 3 records it takes 60 + 3 * 160 = 540 bytes.
constexpr int32_t kLinkHeadSize = 60;
constexpr int32_t kLinkRecordSize = 160;

// The first 8 bytes of a list head. The rest of the 72 or 136 bytes is read past and not looked
// at.
struct ListHead4 {
  int32_t nSize;
  int32_t nCount;
};

// Run fills m_head first, and every other method depends on it. Positions in this layout count
// from the start of the file, so there is no base position as in the version 5 reader.
class V4Reader : KvtPrjReaderBase {
public:
  V4Reader(KvtMgr& mgr, CFile* file, int* error, HxProgress* progress, uint32_t mask)
      : KvtPrjReaderBase(mgr, file, error, progress, mask) {}
  int Run();
  void ReadPictures();
  void ReadTin();

private:
  const _FILEPTR4& Entry(int n) const { return m_head.fp[n]; }
  // Tests the size, which is not enough for the elevation project and the triangulated network:
  // there a size of 0 means the data is embedded, so Run tests their offset instead.
  bool Present(int n) const { return Entry(n).nSize > 0; }
  bool SeekTo(int64_t position) { return KvtPrjSeek(m_file, 0, position); }
  // Returns 0 so that a caller can record the code and give up in one statement.
  int Fail(int code) {
    KvtPrjSetError(m_error, code);
    return 0;
  }
  // The list head (72 or 136 bytes) at the entry; its count, or -1.
  int32_t ReadListHead(int entry, int size, bool checkSize) {
    // On success the file stands right behind the head, where the first item begins. A caller can
    // use -1 as a loop bound unchecked, since the loop then runs zero times.
    std::vector<uint8_t> head(static_cast<size_t>(size));
    if (!SeekTo(Entry(entry).nOffset) || !DocReadExact(m_file, head.data(), head.size())) return -1;
    ListHead4 h;
    std::memcpy(&h, head.data(), sizeof h);
    if (checkSize && h.nSize != size) return -1;
    return h.nCount < 0 ? -1 : h.nCount;
  }
  // Items by the folder records of the tree entry (_FOLDERREC) or flat.
  template <class T>
  int PlaceTree(int treeEntry, KvtFolder<T>* root, KvtPrjMemberList<T>& members) {
    // Without folder records the items go flat into the root and that counts as success. Folder
    // records that cannot be read give 0, which the callers turn into kPrjErrMalformed; the
    // version 5 reader falls back to the root instead.
    const int ok = members.HandOver([&](std::vector<T*>& items, std::vector<T*>& refused) {
      if (Entry(treeEntry).nSize < 1) {
        KvtPrjAddToRoot(root, items, refused);
        return 1;
      }
      return SeekTo(Entry(treeEntry).nOffset) && root->ReadTree(m_file, items, &refused) ? 1 : 0;
    });
    // For layers this runs before Run has read the title section, which is why Run names the layer
    // folder again afterwards.
    root->SetName(m_mgr.GetTitle());
    root->SetModified(0, 0, 9999);
    return ok;
  }
  // A layer or table by its stored path (status kind `kind`); the file
  // position is kept.
  template <class T>
  std::unique_ptr<T> LoadByPath(std::unique_ptr<T> doc, const std::u16string& stored, int kind, int lockMode,
                                KvtFileStatus& status) {
    KvtPrjMemberRef<T> member;
    member.strStored = stored;
    member.nKind = kind;
    member.nLockMode = lockMode;
    member.pProgress = m_progress;
    // The records of a version 4 list lie one behind another, so the next one can be found only if
    // the position is put back after the load.
    const uint64_t back = m_file->GetPosition();
    int error = 0;
    doc = KvtPrjLoadMember(m_mgr, std::move(doc), member, status, error);
    m_file->Seek(static_cast<int64_t>(back), CFile::begin);
    return doc;
  }
  int ReadLayers();
  int ReadRenderParams();
  void ReadDispModes();
  int ReadDbs();
  void ReadHMesh();

  _PROJHEAD4 m_head{};
};

// Layers come first because their records start where the headers end and are read without a seek;
// nothing may move the file between the two steps. A failure in layers, render parameters or
// tables ends the read, while the other sections are left out when they fail.
int V4Reader::Run() {
  LegacyFileHeader legacy;
  if (!ReadV4Headers(m_file, &legacy, &m_head, m_error)) return 0;
  const std::u16string filePath = m_file->GetFilePath();
  // A path the project already has is kept.
  if (!filePath.empty() && m_mgr.GetPathName().empty()) m_mgr.SetPathName(filePath);
  m_mgr.SetLockModeValue(m_head.nLockMode);
  if (Has(kPrjMaskLayers) && !ReadLayers()) return 0;
  std::u16string title;
  if (Present(kV4Title) && SeekTo(Entry(kV4Title).nOffset) && KvtPrjReadNarrow(m_file, Entry(kV4Title).nSize, title)) {
    m_mgr.SetTitle(title);
    m_mgr.GetLayerFolder()->SetName(title);
  }
  if (Has(kPrjMaskRenderParams) && Present(kV4RenderParams) && !ReadRenderParams()) return 0;
  if (Has(kPrjMaskDispModes) && Present(kV4DispModes)) ReadDispModes();
  if (Has(kPrjMaskDbs) && Present(kV4Dbs) && !ReadDbs()) return 0;
  // Member 0 is read from entry 8 and member 1 from entry 9, each under its own mask bit.
  for (const int member : {0, 1}) {
    const int entry = member == 0 ? 8 : 9;
    if (Has(member == 0 ? kPrjMaskWai : kPrjMaskWaLine) && Present(entry) && SeekTo(Entry(entry).nOffset))
      KvtPrjReadLegacyWide(m_mgr, m_file, Entry(entry).nSize, member, entry);
  }
  for (const KvtPrjSkippedSection& skipped : kSkippedV4)
    if (Has(skipped.mask) && (Present(skipped.entry) || Entry(skipped.entry).nOffset > 0))
      KvtPrjLogSkipped(u"KvtMgr::ReadV4Project", skipped.entry, skipped.what);
  if (Has(kPrjMaskHMesh) && Entry(kV4HMesh).nOffset > 0) ReadHMesh();
  if (Has(kPrjMaskPictures) && Present(kV4Pictures)) ReadPictures();
  if (Has(kPrjMaskTin) && Entry(kV4Tin).nOffset > 0) ReadTin();
  if (Has(kPrjMaskMemo) && Present(kV4Memo) && SeekTo(Entry(kV4Memo).nOffset))
    KvtPrjReadNarrow(m_file, Entry(kV4Memo).nSize, m_mgr.PrjStore().m_strMemo);
  m_mgr.RebuildLayerList();
  // Checked only when layers were asked for, so a read of other sections alone can succeed with an
  // empty layer folder.
  if (Has(kPrjMaskLayers) && m_mgr.GetLayerFolder()->GetCount(9999) < 1) return Fail(kPrjErrNoLayer);
  // Comes after the last section, so that loading does not leave the project marked as changed.
  m_mgr.SetModified(0);
  m_mgr.SetFormatVersion(400);
  return 1;
}

int V4Reader::ReadLayers() {
  const int32_t n = m_head.nLayers;
  // The product is formed in 64 bits and compared with the bytes left, so a damaged count is
  // refused before the loop starts.
  if (n < 0 || static_cast<uint64_t>(n) * sizeof(_LAYERREF4) > DocRemaining(m_file)) return Fail(kPrjErrShort);
  KvtPrjMemberList<KvtLayer> layers;
  for (int32_t i = 0; i < n; ++i) {
    _LAYERREF4 ref{};
    if (!DocReadExact(m_file, &ref, sizeof ref)) return Fail(kPrjErrShort);
    if (ref.nSize != static_cast<int32_t>(sizeof ref)) return Fail(kPrjErrMalformed);
    auto layer = std::make_unique<KvtLayer>();
    int error = 0;
    // An embedded layer is read from the current position, right behind its record; otherwise the
    // record's path field names the layer's file.
    if (ref.bEmbedded) {
      layer = KvtPrjLoadEmbedded<KvtLayer>(
          m_mgr, std::move(layer), [this](KvtLayer& read, int* code) { return read.ReadBinary(m_file, code, m_progress); },
          error);
      if (layer) layer->SetVisible(ref.bVisible);
    } else {
      KvtFileStatus status;
      layer = LoadByPath(std::move(layer), KvtPrjNarrowField(ref.path, sizeof ref.path), 1, ref.nLockMode, status);
      if (layer) layer->SetVisible(ref.bVisible);
      // Copied out so that the test for a cancel below serves both the embedded and the path case.
      error = status.nError;
      AddStatus(status);
    }
    // A cancel ends the whole read. Any other failure costs just this layer.
    if (!layer && error == kPrjErrStopped) return Fail(kPrjErrStopped);
    if (layer) layer->SetMgr(&m_mgr);
    // A failed member keeps its place (null), so later members keep their folders.
    layers.Add(std::move(layer));
  }
  const uint64_t after = m_file->GetPosition();
  if (!PlaceTree(kV4LayerTree, m_mgr.GetLayerFolder(), layers)) return Fail(kPrjErrMalformed);
  m_file->Seek(static_cast<int64_t>(after), CFile::begin);
  // The header stores the current layer as a place in the folder, so the lookup works only after
  // PlaceTree. An id of 0 leaves the base layer as it is.
  if (const int id = m_mgr.GetLayerFolder()->GetItemIdAt(m_head.nCurrent)) m_mgr.SetBaseLayer(id, 0);
  m_mgr.RebuildLayerList();
  return 1;
}

int V4Reader::ReadRenderParams() {
  const int32_t n = ReadListHead(kV4RenderParams, 72, false);
  KvtPrjMemberList<RenderParams> sets;
  RenderParams fresh;
  // The sets follow each other without offsets. Once one cannot be read the start of the next is
  // unknown, so the loop ends and the sets read so far are kept.
  for (int32_t i = 0; i < n; ++i) {
    auto set = std::make_unique<RenderParams>();
    if (!set->ReadBinary(m_file, nullptr, nullptr)) break;
    PaletteWindow window;
    // The palette window comes from a newly constructed RenderParams, not from the file.
    if (fresh.GetPaletteWindow(window)) set->SetPaletteWindow(window);
    set->SetMgr(&m_mgr);
    set->SetModified(0);
    sets.Add(std::move(set));
  }
  return PlaceTree(kV4RenderParamsTree, m_mgr.GetRenderParamsFolder(), sets) ? 1 : Fail(kPrjErrMalformed);
}

void V4Reader::ReadDispModes() {
  const int32_t n = ReadListHead(kV4DispModes, 136, false);
  for (int32_t i = 0; i < n; ++i) {
    auto mode = std::make_unique<KvtDispMode>();
    if (!mode->ReadBinary(m_file, nullptr, nullptr)) break;
    // The first mode is passed with true, the mark for the default display mode.
    KvtPrjPlaceDispMode(m_mgr, std::move(mode), i == 0);
  }
  KvtPrjDispModesRead(m_mgr);
}

int V4Reader::ReadDbs() {
  // This list alone has its recorded head size checked. A mismatch gives -1, so no table is read,
  // but the folder records are still processed.
  const int32_t n = ReadListHead(kV4Dbs, 136, true);
  KvtPrjMemberList<KvtDb> tables;
  for (int32_t i = 0; i < n; ++i) {
    _DBREF4 ref{};
    if (!DocReadExact(m_file, &ref, sizeof ref)) break;
    if (ref.nSize != static_cast<int32_t>(sizeof ref)) continue;
    std::unique_ptr<HxMemFile> link;
    // The link block lies between the record and the table's data. Its head is read first to learn
    // the length, then the file goes back and the block is read whole, head included. A count of 2
    // gives 60 + 2 * 160 = 380 bytes.
    if (ref.bLink) {
      const uint64_t at = m_file->GetPosition();
      int32_t head[kLinkHeadSize / 4] = {};
      if (DocReadExact(m_file, head, sizeof head) && head[0] == kLinkHeadSize && head[1] > 0 &&
          static_cast<uint64_t>(head[1]) * kLinkRecordSize <= DocRemaining(m_file)) {
        m_file->Seek(static_cast<int64_t>(at), CFile::begin);
        link = KvtReadMemFile(m_file, kLinkHeadSize + static_cast<int64_t>(head[1]) * kLinkRecordSize);
      }
    }
    auto db = std::make_unique<KvtDb>();
    // The table takes over the block here, hence the release.
    if (link) db->KvtBase::SetBlob(kTableLinkBlob, link.release());
    int error = 0;
    if (ref.bEmbedded) {
      db = KvtPrjLoadEmbedded<KvtDb>(
          m_mgr, std::move(db), [this](KvtDb& read, int* code) { return read.ReadBinary(m_file, code, nullptr); }, error);
      // State 2 hides the table; any other value leaves the visibility it was loaded with.
      if (db && ref.nDispState == 2) db->SetVisible(0);
    } else {
      KvtFileStatus status;
      db = LoadByPath(std::move(db), KvtPrjNarrowField(ref.path, sizeof ref.path), 2, ref.nLockMode, status);
      error = status.nError;
      // A table adds its file status only when it loaded, whereas a layer adds one either way.
      if (db) {
        AddStatus(status);
        if (ref.nDispState == 2) db->SetVisible(0);
      }
    }
    if (!db && error == kPrjErrStopped) KvtPrjSetError(m_error, kPrjErrStopped);
    if (db) db->SetMgr(&m_mgr);
    tables.Add(std::move(db));
  }
  return PlaceTree(kV4DbTree, m_mgr.GetDbFolder(), tables) ? 1 : Fail(kPrjErrMalformed);
}

}  // namespace

// Reads both headers from the current position and leaves the file at the first layer record. Null
// arguments give 0 without an error code.
int ReadV4Headers(CFile* file, LegacyFileHeader* fileHead, _PROJHEAD4* projHead, int* error) {
  if (!file || !fileHead || !projHead) return 0;
  if (!DocReadExact(file, fileHead, sizeof *fileHead)) {
    KvtPrjSetError(error, kPrjErrShort);
    return 0;
  }
  if (!CheckFileHeader(fileHead, error, nullptr)) return 0;
  if (fileHead->nClass != 0) {
    KvtPrjSetError(error, kPrjErrKind);
    return 0;
  }
  if (!DocReadExact(file, projHead, sizeof *projHead)) {
    KvtPrjSetError(error, kPrjErrShort);
    return 0;
  }
  // The recorded size must equal the structure's size, which shows that the directory can be read
  // with this layout.
  if (projHead->nSize != static_cast<int32_t>(sizeof *projHead)) {
    KvtPrjSetError(error, kPrjErrMalformed);
    return 0;
  }
  return 1;
}

int KvtPrjReadV4Project(KvtMgr& project, CFile* file, int* error, HxProgress* progress, int mask) {
  if (!file) return 0;
  NotifyLevelGuard quiet(0);
  try {
    // Keeps the low 24 bits of the mask, so -1 becomes 0xFFFFFF. If a CFileException ends the
    // read, sections already stored stay in the project.
    return V4Reader(project, file, error, progress, static_cast<uint32_t>(mask) & 0xFFFFFFu).Run();
  } catch (const CFileException&) {
    KvtPrjSetError(error, kPrjErrShort);
    return 0;
  }
}

// The elevation project: embedded in form 500, or named by a narrow path;
// one that cannot be read is left out.
void V4Reader::ReadHMesh() {
  if (!SeekTo(Entry(kV4HMesh).nOffset)) return;
  auto mesh = std::make_unique<KvtHMeshMgr>();
  // The entry's size is the length of the path in bytes; 0 means the elevation project itself
  // stands at the offset.
  if (Entry(kV4HMesh).nSize > 0) {
    std::u16string stored;
    if (!KvtPrjReadNarrow(m_file, Entry(kV4HMesh).nSize, stored)) return;
    KvtFileStatus status;
    status.nKind = 5;  // the elevation project's document kind
    const uint64_t back = m_file->GetPosition();
    const int ok = KvtPrjLoadDoc(m_mgr, *mesh, stored, 0, status);
    m_file->Seek(static_cast<int64_t>(back), CFile::begin);
    status.nLockResult = ok;
    // Added before the result is tested, so a file that failed to load is listed too.
    AddStatus(status);
    if (!ok) return;
  } else {
    int error = 0;
    if (!mesh->ReadLegacy(m_file, &error, nullptr)) {
      HxLogPrint(u"KvtMgr::ReadV4Project(KvtHMeshMgr) not read (%d)", error);
      return;
    }
    mesh->SetUntitled(TRUE);
  }
  m_mgr.SetHMeshMgr(mesh.release());
}

// The pictures: a list of file positions of picture records. A picture named
// by path is loaded from beside the project (a file status of kind 1 either
// way); an embedded one is in the 96-byte block of that version, which has no
// known layout, and is left out.
void V4Reader::ReadPictures() {
  if (!SeekTo(Entry(kV4Pictures).nOffset)) return;
  ListHead4 head{};
  // The remaining 72 - 8 = 64 bytes of the head, read to bring the file to the position list.
  uint8_t rest[72 - sizeof head];
  if (!DocReadExact(m_file, &head, sizeof head) || !DocReadExact(m_file, rest, sizeof rest) || head.nSize != 72) return;
  std::vector<int32_t> positions;
  if (!KvtPrjReadInts(m_file, head.nCount, positions)) return;
  for (const int32_t at : positions) {
    _PICREF4 ref{};
    // Each position counts from the start of the file, so one bad record does not affect the
    // pictures after it.
    if (!SeekTo(at) || !DocReadExact(m_file, &ref, sizeof ref) || ref.nSize != static_cast<int32_t>(sizeof ref)) continue;
    if (ref.bEmbedded) {
      KvtPrjLogSkipped(u"KvtMgr::ReadV4Project", kV4Pictures, u"embedded picture");
      continue;
    }
    KvtFileStatus status;
    int error = 0;
    bool local = false;
    std::unique_ptr<KvtPicture> picture =
        KvtPrjLoadOlder(m_mgr, std::make_unique<KvtPicture>(), KvtPrjNarrowField(ref.path, sizeof ref.path), false, 0,
                        nullptr, nullptr, status, error, local);
    status.nKind = 1;
    status.nLockResult = 1;
    status.bLoaded = picture ? 1 : 0;
    AddStatus(status);
    if (!picture) continue;
    picture->SetMgr(&m_mgr);
    // If the project refuses the picture, the pointer keeps it and deletes it at the end of the
    // loop body.
    if (m_mgr.AddPicture(picture.get())) (void)picture.release();  // the project owns it
  }
  m_mgr.GetPictureFolder()->SetModified(0, 0, 9999);
}

// The triangulated network: a narrow path of nSize bytes, or its image.
void V4Reader::ReadTin() {
  if (!SeekTo(Entry(kV4Tin).nOffset)) return;
  std::unique_ptr<KvtTin> tin;
  if (Entry(kV4Tin).nSize > 0) {
    std::u16string stored;
    if (KvtPrjReadNarrow(m_file, Entry(kV4Tin).nSize, stored)) tin = KvtPrjLoadStoredTin(m_mgr, stored, 0, nullptr);
  } else {
    tin = KvtPrjReadEmbeddedTin(m_file, u"KvtMgr::ReadV4Project");
  }
  // When nothing could be read, the network the project already has is left alone.
  if (tin) m_mgr.SetTin(tin.release());
}
