// The version 6 project body: the object file block of that version, the
// 1056-byte project header with its 64 short entries, and the sections. The
// current reader hands every image without the current block here; what is
// not a version 6 image goes on to the reader of the version 5 and 4 layouts.
// Every count and offset is checked against the file before it is used;
// the sections it does not read (the two images) are skipped and logged.
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "doc/DocLoadReason.h"
#include "doc/GLLinkBase.h"
#include "doc/KvtBaseXml.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtScript.h"
#include "doc/KvtValueStores.h"
#include "doc/ObjectFileHeaderV6.h"
#include "doc/KvtSectionTable.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"
#include "net/filesvc/NetConnectParams.h"
#include "print/KvtPicture.h"
#include "print/KvtPrintInfo.h"
#include "project/KvtBookmark.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjBkProject.h"
#include "project/io/KvtPrjBlockCheck.h"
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
#include "util/HxFileBase.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxNotify.h"
#include "util/HxProgress.h"

namespace {

// Section entries of the version 6 header.
enum : int {
  // The values are index positions in the header's entry array as stored in the file, so they
  // can't be renumbered. 11 and 18 are missing here because kSkippedV6 names them, and 12 and 13
  // because Run uses them directly.
  kV6Title = 0, kV6Layers = 1, kV6LayerTree = 2, kV6RenderParams = 3, kV6RenderParamsTree = 4, kV6DispModes = 5,
  kV6Palette = 6, kV6SysEnv = 7, kV6Dbs = 8, kV6DbTree = 9, kV6Memo = 14, kV6ExtraRenderParams = 19,
  kV6Aliases = 20, kV6Script = 24, kV6AreaMap = 25, kV6Blobs = 26, kV6NamedBlobs = 27, kV6BkProjects = 29,
  kV6BkProjectTree = 30, kV6NetRequest = 31, kV6NetDirect = 32, kV6KeyList = 33, kV6StringMap = 34,
  kV6XmlObject = 35, kV6BookMarks = 36, kV6Link = 37,
};

// Sections that are not read: the two images (their version 6 blocks have
// no known layout).
constexpr KvtPrjSkippedSection kSkippedV6[] = {
    {11, 0x80, u"index map image"},
    {18, 0x10000, u"thumbnail image"},
};
constexpr int kV6HMesh = 15, kV6Pictures = 16, kV6Tin = 17, kV6PrintInfos = 22, kV6PrintInfoTree = 23,
              kV6QShape = 28;

// Reads one project body in a single call of Run. The section methods share the file position:
// each seeks to its entry first, and the strings or blocks behind an item header are then read in
// stored order. A method that returns int gives 0 only when the user stopped; damaged sections are
// passed over.
class V6Reader : KvtPrjReaderBase {
public:
  // The position at construction becomes m_base, the origin for the offsets in the header and item
  // tables. The file must therefore stand at the start of the body, which need not be the start of
  // the file.
  V6Reader(KvtMgr& mgr, CFile* file, int* error, HxProgress* progress, uint32_t mask)
      : KvtPrjReaderBase(mgr, file, error, progress, mask), m_base(file->GetPosition()) {}

  int Run();

private:
  const _FILEPTR_S& Entry(int n) const { return m_head.fp[n]; }
  // Tests the count only; an entry with a positive count can still have an offset that SeekTo
  // refuses, so callers check both.
  bool Present(int n) const { return Entry(n).count > 0; }
  bool SeekTo(int64_t offset) { return KvtPrjSeek(m_file, m_base, offset); }
  // The stored size must equal the structure's size. This also catches an offset that leads to
  // something other than an item header. On failure, head may already hold the bytes read.
  bool ReadItemHead(_ITEMHEAD& head) {
    return DocReadExact(m_file, &head, sizeof head) && head.nSize == static_cast<int32_t>(sizeof head);
  }
  // The item table of `count` entries at the position.
  bool ReadTable(int64_t count, std::vector<_FILEPTR_S>& table) {
    table.clear();
    // The size test comes before the resize, so a damaged count can't cause a huge allocation: a
    // count of 1,000,000 with 4,096 bytes left in the file is turned down here. Zero and negative
    // counts fail too, so a true result means at least one entry.
    if (count < 1 || static_cast<uint64_t>(count) * sizeof(_FILEPTR_S) > DocRemaining(m_file)) return false;
    table.resize(static_cast<size_t>(count));
    return DocReadExact(m_file, table.data(), table.size() * sizeof(_FILEPTR_S));
  }
  // A result of zero or less counts as no path, so an empty stored path is treated like an
  // unreadable one.
  bool ReadPath(std::u16string& path) { return ReadFileStringV6(m_file, path, 0) > 0; }
  // Sets the stop code and returns 0, so that a section method can leave with "return Stopped()"
  // and Run can pass the 0 on.
  int Stopped() {
    KvtPrjSetError(m_error, kPrjErrStopped);
    return 0;
  }
  // The members by the folder tree of the entry, else all in the root.
  template <class T>
  void PlaceMembers(int entry, KvtFolder<T>* root, KvtPrjMemberList<T>& members) {
    members.HandOver([&](std::vector<T*>& items, std::vector<T*>& refused) {
      // The three conditions run in order: without a tree entry, or when its offset can't be
      // reached, ReadTree isn't called and the members go straight to the root. Members must be
      // complete before this call, since the seek moves the shared file position away from the
      // item data.
      const bool placed = Present(entry) && SeekTo(Entry(entry).offset) && root->ReadTree(m_file, items, &refused);
      if (!placed) KvtPrjAddToRoot(root, items, refused);
    });
  }
  template <class T>
  void PlaceTree(int entry, KvtFolder<T>* root, KvtPrjMemberList<T>& members) {
    // The root takes the project title as its name, which is why Run reads the title before any
    // section that has a tree.
    PlaceMembers(entry, root, members);
    root->SetName(m_mgr.GetTitle());
    root->SetModified(0, 0, 9999);
  }

  // A layer or table by the stored path at the file position (status kind
  // `kind`), its numbered copy first; null when not loaded.
  template <class T>
  std::unique_ptr<T> LoadByPath(std::unique_ptr<T> doc, int kind, int lockMode, HxProgress* fetchProgress,
                                KvtFileStatus& status) {
    status.nKind = kind;
    KvtPrjMemberRef<T> ref;
    // A missing path gives kPrjErrShort, which is not the stop code, so the callers record the
    // status, drop this member and go on with the next one.
    if (!ReadPath(ref.strStored)) {
      status.nError = kPrjErrShort;
      return nullptr;
    }
    ref.nKind = kind;
    ref.bNumbered = true;
    ref.nLockMode = lockMode;
    ref.pProgress = m_child.get();
    ref.pFetchProgress = fetchProgress;
    int error = 0;
    // Callers judge the result by the returned pointer and status.nError; the local error isn't
    // passed on.
    return KvtPrjLoadMember(m_mgr, std::move(doc), ref, status, error);
  }
  int ReadLayers();
  void ReadRenderParams();
  void ReadDispModes();
  void ReadPalette();
  int ReadDbs();
  void ReadExtraRenderParams();
  void ReadAreaMap();
  void ReadBkProjects();
  void ReadNet();
  void ReadHMesh();
  void ReadPictures();
  void ReadPrintInfos();
  void ReadTin();
  void ReadQShape();
  // The stored path at the file position.
  std::u16string StoredPath() {
    // The result of ReadPath is dropped here; callers test the returned string for empty instead.
    std::u16string stored;
    ReadPath(stored);
    return stored;
  }

  // The members' progress object: layers, tables and the area map report to it.
  std::unique_ptr<HxProgress> m_child;
  uint64_t m_base;
  _PROJHEAD6 m_head{};
};

// Returns 1 when the project was read, else 0 with the code in m_error. The steps are: recognise
// the version, check the entries, read the title, then read each section that the mask asks for.
// Title, aliases and the network settings are read whatever the mask says.
int V6Reader::Run() {
  ObjectFileHeaderV6 block;
  int code = 0;
  // All three tests must hold to stay in this reader. A project block with version 1535, for
  // example, goes to the older reader, while 1536 is read here.
  if (!block.Read(m_file, &code) || block.m_nKind != kObjectKindMgr || block.m_nVersion < 1536) {
    // The header read has moved the position, and the older reader has to start at the beginning
    // of the body again.
    m_file->Seek(static_cast<int64_t>(m_base), CFile::begin);
    int older = 0;
    const int ok = KvtPrjReadOldProjectBody(m_mgr, m_file, &older, m_progress, static_cast<int>(m_mask));
    KvtPrjSetError(m_error, older);
    return ok;
  }
  m_child = HxCreateChildProgress(m_progress);
  // The size field guards the layout of the whole header: with any other size the entries couldn't
  // be trusted to lie where Entry looks for them. The position is put back before the error
  // return.
  if (!DocReadExact(m_file, &m_head, sizeof m_head) || m_head.nSize != static_cast<int32_t>(sizeof m_head)) {
    m_file->Seek(static_cast<int64_t>(m_base), CFile::begin);
    KvtPrjSetError(m_error, kPrjErrShort);
    return 0;
  }
  // A file cut short is refused whole, with where it stops.
  for (int n = 0; n < 64; ++n) {
    // The loop covers all entries, including those the mask leaves out or that are never read. It
    // runs before the title or any section is stored, so a refused file has not yet changed the
    // project.
    const _FILEPTR_S& fp = Entry(n);
    // An entry without items, or with neither an offset nor a length, has nothing to check. Count
    // 3 with offset 0 and length 0 is passed over; count 3 with offset 0 and length 40 goes to the
    // check.
    if (fp.count <= 0 || (fp.offset <= 0 && fp.length == 0)) continue;
    if (std::u16string reason = KvtPrjCheckBlock(m_file->GetLength(), m_base, fp.offset, fp.length, n);
        !reason.empty()) {
      // The log line must come before DocSetLoadReason, because the string is moved away there.
      HxLogPrint(u"KvtMgr::_Read: %s", reason.c_str());
      DocSetLoadReason(std::move(reason));
      m_file->Seek(static_cast<int64_t>(m_base), CFile::begin);
      KvtPrjSetError(m_error, kPrjErrShort);
      return 0;
    }
  }
  std::u16string title;
  // When the title is absent or can't be read, the project keeps the title it had, and the folder
  // roots are named with that one.
  if (Present(kV6Title) && ReadFilePtrSStringV6(m_file, &Entry(kV6Title), title, m_base, 0) > 0) {
    m_mgr.SetTitle(title);
    if (m_progress) m_progress->SetText(title);
  }
  // Only a stop ends the load here. A layer section that can't be read returns 1, and the layer
  // count near the end of this method decides whether the project is still usable.
  if (Has(kPrjMaskLayers) && Present(kV6Layers) && !ReadLayers()) return 0;
  if (Has(kPrjMaskRenderParams) && Present(kV6RenderParams)) ReadRenderParams();
  if (Has(kPrjMaskDispModes) && Present(kV6DispModes)) ReadDispModes();
  if (Has(kPrjMaskPalette) && Present(kV6Palette)) ReadPalette();
  // The settings are read into a temporary and copied only on success, so a failed read leaves the
  // project's own settings as they were. The reader needs the byte length, hence the test for a
  // positive one.
  if (Has(kPrjMaskSysEnv) && Present(kV6SysEnv) && SeekTo(Entry(kV6SysEnv).offset) && Entry(kV6SysEnv).length > 0) {
    KvtSysEnv env;
    if (env.Read(m_file, Entry(kV6SysEnv).length)) *m_mgr.GetSysEnv() = env;
  }
  // The offset is tested, not the count, so ReadDbs also runs for a section with no tables and can
  // still read its folder tree.
  if (Has(kPrjMaskDbs) && Entry(kV6Dbs).offset > 0 && !ReadDbs()) return 0;
  for (const int member : {0, 1}) {
    const int entry = member == 0 ? 12 : 13;
    // Member 0 belongs to entry 12 and kPrjMaskWai, member 1 to entry 13 and kPrjMaskWaLine; the
    // two differ in nothing else here.
    if (Has(member == 0 ? kPrjMaskWai : kPrjMaskWaLine) && Present(entry) && SeekTo(Entry(entry).offset))
      KvtPrjReadLegacyWide(m_mgr, m_file, Entry(entry).length, member, entry);
  }
  for (const KvtPrjSkippedSection& skipped : kSkippedV6)
    if (Has(skipped.mask) && Present(skipped.entry))
      KvtPrjLogSkipped(u"KvtMgr::ReadLegacyBody", skipped.entry, skipped.what);
  if (Has(kPrjMaskHMesh) && Present(kV6HMesh)) ReadHMesh();
  if (Has(kPrjMaskPictures) && Present(kV6Pictures)) ReadPictures();
  if (Has(kPrjMaskTin) && Present(kV6Tin)) ReadTin();
  if (Has(kPrjMaskMemo) && Present(kV6Memo))
    ReadFilePtrSStringV6(m_file, &Entry(kV6Memo), m_mgr.PrjStore().m_strMemo, m_base, 0);
  if (Has(kPrjMaskExtraRenderParams) && Present(kV6ExtraRenderParams)) ReadExtraRenderParams();
  if (Present(kV6Aliases) && SeekTo(Entry(kV6Aliases).offset)) {
    for (int32_t i = 0; i < Entry(kV6Aliases).count; ++i) {
      std::u16string stored, actual;
      // The pairs follow each other without an offset table, so once a string gives 0 the start of
      // the next pair is unknown and the loop ends. Pairs added before that stay.
      if (!ReadFileStringV6(m_file, stored, 0) || !ReadFileStringV6(m_file, actual, 0)) break;
      m_mgr.AddLoadPathPair(stored, actual);
    }
  }
  if (Has(kPrjMaskPrintInfos) && Present(kV6PrintInfos)) ReadPrintInfos();
  if (Has(kPrjMaskScript) && Present(kV6Script) && SeekTo(Entry(kV6Script).offset))
    m_mgr.Script().ReadScriptSectionV6(m_file);
  // ReadAreaMap raises this depth while it loads the nested project, so a chain of projects that
  // name each other as area map ends at the limit.
  if (Has(kPrjMaskAreaMap) && Present(kV6AreaMap) && KvtPrjAreaMapDepth() < kPrjMaxAreaMapDepth) ReadAreaMap();
  if (Has(kPrjMaskMaps)) {
    if (Present(kV6Blobs)) m_mgr.ValueStores().Blobs().ReadBlobSectionV6(m_file, &Entry(kV6Blobs), m_base);
    if (Present(kV6NamedBlobs))
      m_mgr.ValueStores().NamedBlobs().ReadNamedBlobSectionV6(m_file, &Entry(kV6NamedBlobs), m_base);
  }
  if (Has(kPrjMaskQShape) && Present(kV6QShape)) ReadQShape();
  // Sub-projects are read only at depth 0. ReadBkProjects raises the depth around its loop, so a
  // project read inside it through this method does not read its own sub-projects.
  if (Has(kPrjMaskBkProjects) && Present(kV6BkProjects) && KvtPrjNestedDepth() == 0) ReadBkProjects();
  ReadNet();
  if (Has(kPrjMaskMemo) && Present(kV6KeyList))
    m_mgr.KeyList().ReadKeyListSectionV6(m_file, &Entry(kV6KeyList), m_base);
  if (Has(kPrjMaskMaps) && Present(kV6StringMap))
    m_mgr.ValueStores().Strings().ReadStringMapSectionV6(m_file, &Entry(kV6StringMap), m_base);
  if (Has(kPrjMaskMemo) && Present(kV6XmlObject)) {
    // The XML section reader takes the wide entry form, so the short entry is converted first.
    _FILEPTR entry{};
    ConvertFilePtrS(&Entry(kV6XmlObject), &entry);
    m_mgr.XmlStore().ReadXmlObjectSection(m_file, &entry, m_base);
  }
  if (Has(kPrjMaskBookMarks) && Present(kV6BookMarks))
    m_mgr.GetBookMarkList()->ReadV6(m_file, &Entry(kV6BookMarks), m_base);
  if (Has(kPrjMaskLink) && Present(kV6Link) && SeekTo(Entry(kV6Link).offset)) {
    auto link = std::make_unique<GLLinkBase>();
    // The length is passed as int, so it is capped first: 3,000,000,000 remaining bytes become
    // 2,147,483,647 instead of a negative number.
    const uint64_t remaining = std::min<uint64_t>(DocRemaining(m_file), 0x7FFFFFFF);
    if (link->ReadV6(m_file, static_cast<int>(remaining))) m_mgr.PrjStore().m_pLink = std::move(link);
  }
  m_mgr.RebuildLayerList();
  if (Has(kPrjMaskLayers)) m_mgr.GetLayerFolder()->SetModified(0, 0, 9999);
  // Applies only when layers were asked for. A load with a mask that leaves them out succeeds
  // without any. By this point the other sections are already stored in the project, although the
  // result is 0.
  if (Has(kPrjMaskLayers) && m_mgr.GetLayerFolder()->GetCount(9999) < 1) {
    KvtPrjSetError(m_error, kPrjErrNoLayer);
    return 0;
  }
  // Reached only on success; the error returns above leave before the modified flag is cleared and
  // the format version is set.
  m_mgr.SetModified(0);
  m_mgr.SetFormatVersion(600);
  return 1;
}

// Returns 0 only when the user stopped. The layers are collected in a list first and reach the
// folder in one step at the end, so a stop in the loop leaves the folder without any of them.
int V6Reader::ReadLayers() {
  _ITEMHEAD section;
  if (!SeekTo(Entry(kV6Layers).offset) || !ReadItemHead(section)) return 1;
  // The count comes from the section's own header, not from the entry, and the item table follows
  // directly behind that header.
  const int32_t n = section.v[kItemCount];
  std::vector<_FILEPTR_S> table;
  if (!ReadTable(n, table)) return 1;
  KvtPrjMemberList<KvtLayer> layers;
  for (int32_t i = 0; i < n; ++i) {
    if (m_progress && m_progress->Step(i, n)) return Stopped();
    const HxProgressItem item(m_child.get());
    _ITEMHEAD head;
    if (!SeekTo(table[static_cast<size_t>(i)].offset) || !ReadItemHead(head)) continue;
    auto layer = std::make_unique<KvtLayer>();
    // Password and protect mode are set before either way of loading, so they are in place when
    // the layer's own reader runs.
    layer->SetPassword(m_mgr.GetPassword(), m_mgr.GetProtectMode());
    int error = 0;
    // The path length only selects the form. Zero or less means the layer data follows the item
    // header at the current position; otherwise the path string stands there and LoadByPath reads
    // it.
    if (head.v[kItemLayerPathLen] <= 0) {
      layer = KvtPrjLoadEmbedded<KvtLayer>(m_mgr, std::move(layer), [this](KvtLayer& member, int* code) {
        return member.ReadBinary(m_file, code, m_child.get());
      }, error);
      if (!layer && error == kPrjErrStopped) return Stopped();
    } else {
      KvtFileStatus status;
      layer = LoadByPath(std::move(layer), 1, head.v[kItemLayerLockMode], m_child.get(), status);
      AddStatus(status);
      if (!layer && status.nError == kPrjErrStopped) return Stopped();
    }
    if (layer) {
      // These values come from the project's item header and are set after loading, so they take
      // precedence over what the layer brought along.
      layer->SetVisible(head.v[kItemLayerVisible]);
      layer->SetLockFlags(255, head.v[kItemLayerLockFlags]);
      layer->SetStoredValue(head.v[kItemLayerStoredValue]);
      layer->SetMgr(&m_mgr);
    }
    layers.Add(std::move(layer));
  }
  PlaceTree(kV6LayerTree, m_mgr.GetLayerFolder(), layers);
  // Set after PlaceTree, so the layers are already in the folder when the base layer is chosen.
  m_mgr.SetBaseLayer(section.v[kItemBaseLayer], 1);
  m_mgr.RebuildLayerList();
  m_mgr.GetLayerFolder()->SetName(m_mgr.GetTitle());
  m_mgr.GetLayerFolder()->SetModified(0, 0, 9999);
  return 1;
}

// Each table item tells its form by its count field: 1 is a block stored in the project, 2 is a
// path to a file. Any other value, like a failed read, gives a null set.
void V6Reader::ReadRenderParams() {
  std::vector<_FILEPTR_S> table;
  if (!SeekTo(Entry(kV6RenderParams).offset) || !ReadTable(Entry(kV6RenderParams).count, table)) return;
  KvtPrjMemberList<RenderParams> sets;
  for (const _FILEPTR_S& item : table) {
    std::unique_ptr<RenderParams> set;
    if (SeekTo(item.offset)) {
      if (item.count == 1) {
        set = std::make_unique<RenderParams>();
        if (!set->ReadBinary(m_file, nullptr, nullptr)) set.reset();
      } else if (item.count == 2) {
        std::u16string stored;
        if (ReadPath(stored)) {
          // This status is only needed for the call and is never handed to AddStatus, so a set
          // that fails to load doesn't show up in the project's file status list.
          KvtFileStatus scratch;
          int error = 0;
          bool local = false;
          const bool net = m_mgr.IsNetLinked();
          set = KvtPrjLoadOlder(m_mgr, std::make_unique<RenderParams>(), stored, false, 0, nullptr, nullptr, scratch,
                                error, local);
          // A network fetch that brought no file keeps the empty set.
          if (!set && net && error == 0) set = std::make_unique<RenderParams>();
        }
      }
    }
    if (set) {
      set->SetMgr(&m_mgr);
      set->SetModified(0);
    }
    sets.Add(std::move(set));
  }
  PlaceTree(kV6RenderParamsTree, m_mgr.GetRenderParamsFolder(), sets);
}

void V6Reader::ReadDispModes() {
  std::vector<_FILEPTR_S> table;
  if (SeekTo(Entry(kV6DispModes).offset) && ReadTable(Entry(kV6DispModes).count, table)) {
    for (size_t k = 0; k < table.size(); ++k) {
      if (!SeekTo(table[k].offset)) continue;
      auto mode = std::make_unique<KvtDispMode>();
      // The flag marks table item 0, not the first mode that was read: if item 0 fails, no mode is
      // placed with it.
      if (mode->ReadBinary(m_file, nullptr, nullptr)) KvtPrjPlaceDispMode(m_mgr, std::move(mode), k == 0);
    }
  }
  // Called even when the table was missing or unreadable, so the closing step doesn't depend on
  // any mode having been read.
  KvtPrjDispModesRead(m_mgr);
}

void V6Reader::ReadPalette() {
  if (!SeekTo(Entry(kV6Palette).offset)) return;
  auto params = std::make_unique<RenderParams>();
  // The version 6 reader takes a stored palette only with more than three brushes.
  if (params->ReadBinary(m_file, nullptr, nullptr) && params->GetPolBrushCount() > 3) {
    params->SetModified(0);
    m_mgr.SetStoredRenderParams(params.release());
  }
}

// Works like ReadLayers, but takes the count from the header entry and has no section header in
// front of the table. Returns 0 only for a stop.
int V6Reader::ReadDbs() {
  std::vector<_FILEPTR_S> table;
  if (!SeekTo(Entry(kV6Dbs).offset)) return 1;
  if (Entry(kV6Dbs).count > 0) ReadTable(Entry(kV6Dbs).count, table);
  KvtPrjMemberList<KvtDb> tables;
  const int32_t n = static_cast<int32_t>(table.size());
  for (int32_t i = 0; i < n; ++i) {
    if (m_progress && m_progress->Step(i, n)) return Stopped();
    const HxProgressItem item(m_child.get());
    _ITEMHEAD head;
    if (!SeekTo(table[static_cast<size_t>(i)].offset) || !ReadItemHead(head)) continue;
    std::unique_ptr<KvtDb> db = KvtPrjNewMemberTable(m_mgr);
    int error = 0;
    if (head.v[kItemDbPathLen] <= 0) {
      db = KvtPrjLoadEmbedded<KvtDb>(m_mgr, std::move(db), [this](KvtDb& member, int* code) {
        // kPrjErrDbLink counts as read, so a table whose only trouble is that code isn't thrown
        // away by the loader. KvtPrjKeepEmbeddedTable then looks at the code, and a false result
        // from it ends the load as stopped.
        return member.ReadBinary(m_file, code, m_child.get()) || *code == kPrjErrDbLink;
      }, error);
      if (!KvtPrjKeepEmbeddedTable(m_mgr, db.get(), error)) return Stopped();
    } else {
      KvtFileStatus status;
      db = LoadByPath(std::move(db), 3, head.v[kItemDbLockMode], nullptr, status);
      AddStatus(status);
      if (!db && status.nError == kPrjErrStopped) return Stopped();
    }
    if (db) {
      db->SetVisible(head.v[kItemDbVisible]);
      db->SetLockFlags(255, head.v[kItemDbLockFlags]);
      db->SetMgr(&m_mgr);
    }
    tables.Add(std::move(db));
  }
  // PlaceMembers is used instead of PlaceTree, so the root of the table folder keeps its name
  // rather than taking the project title.
  PlaceMembers(kV6DbTree, m_mgr.GetDbFolder(), tables);
  m_mgr.GetDbFolder()->SetModified(0, 0, 9999);
  return 1;
}

void V6Reader::ReadExtraRenderParams() {
  std::vector<_FILEPTR_S> table;
  if (!SeekTo(Entry(kV6ExtraRenderParams).offset) || !ReadTable(Entry(kV6ExtraRenderParams).count, table)) return;
  std::vector<RenderParams*> sets;
  // The list starts with the sets the project already has. New ones are appended and the whole
  // list is set again, so earlier sets aren't lost; items that can't be read are left out.
  m_mgr.GetExtraRenderParams(sets);
  for (const _FILEPTR_S& item : table) {
    if (!SeekTo(item.offset)) continue;
    auto set = std::make_unique<RenderParams>();
    if (set->ReadBinary(m_file, nullptr, nullptr)) sets.push_back(set.release());
  }
  m_mgr.SetExtraRenderParams(sets);
}

void V6Reader::ReadAreaMap() {
  _ITEMHEAD head;
  if (!SeekTo(Entry(kV6AreaMap).offset) || !ReadItemHead(head)) return;
  auto area = std::make_unique<KvtMgr>(nullptr, 1);
  ++KvtPrjAreaMapDepth();
  if (head.v[kItemPathLen] <= 0) {
    if (area->ReadBinary(m_file, nullptr, m_child.get())) area->GetDbFolder()->SetKind(1);
    else area.reset();
  } else {
    KvtFileStatus status;
    status.nKind = 1;
    std::u16string stored;
    int error = 0;
    bool local = false;
    if (ReadPath(stored))
      area = KvtPrjLoadOlder(m_mgr, std::move(area), stored, false, 1, m_child.get(), nullptr, status, error, local);
    else
      area.reset();
    const int ok = area != nullptr;
    // An embedded area map gets this kind whenever it was read, but one loaded by path gets it
    // only if the loader reported a local file.
    if (ok && local) area->GetDbFolder()->SetKind(1);
    status.bLoaded = ok;
    status.nLockResult = ok;
    status.nError = ok ? 0 : error;
    AddStatus(status);
  }
  --KvtPrjAreaMapDepth();
  // Without a loaded area map, the linked project is left as it was.
  if (area) m_mgr.SetLinkedProject(area.release());
}

void V6Reader::ReadBkProjects() {
  std::vector<_FILEPTR_S> table;
  if (!SeekTo(Entry(kV6BkProjects).offset) || !ReadTable(Entry(kV6BkProjects).count, table)) return;
  KvtPrjMemberList<KvtMgr> projects;
  ++KvtPrjNestedDepth();
  for (const _FILEPTR_S& item : table) {
    if (!SeekTo(item.offset)) continue;
    KvtFileStatus scratch;
    // The call returns a raw pointer that the list takes over at once. A null result adds nothing,
    // so one unreadable sub-project doesn't stop the others.
    if (KvtMgr* project = KvtPrjReadBkProjectV6(m_mgr, m_file, scratch)) {
      project->SetMgr(&m_mgr);
      projects.Add(std::unique_ptr<KvtMgr>(project));
    }
  }
  --KvtPrjNestedDepth();
  PlaceTree(kV6BkProjectTree, m_mgr.GetSubProjectFolder(), projects);
}

void V6Reader::ReadNet() {
  if (Present(kV6NetRequest) && SeekTo(Entry(kV6NetRequest).offset)) {
    auto params = std::make_unique<NetConnectParams>();
    // The strings lie one behind the other without offsets, so they must be read in exactly this
    // order. The results aren't tested.
    ReadFileStringV6(m_file, params->m_strUrl, 0);
    ReadFileStringV6(m_file, params->m_strUserName, kBlockScrambled);
    ReadFileStringV6(m_file, params->m_strPasswd, kBlockScrambled);
    ReadFileStringV6(m_file, params->m_strOrgPath, kBlockScrambled);
    // The flags come from the project header, not from this section.
    params->m_nConnectionFlags = static_cast<uint32_t>(m_head.nLockMode);
    m_mgr.PrjStore().m_pNet = std::move(params);
  }
  // The direct form, when present, replaces the request form.
  if (Present(kV6NetDirect) && SeekTo(Entry(kV6NetDirect).offset)) {
    auto params = std::make_unique<NetConnectParams>();
    std::u16string port;
    ReadFileStringV6(m_file, params->m_strDirectServer, 0);
    ReadFileStringV6(m_file, params->m_strDirectName, kBlockScrambled);
    ReadFileStringV6(m_file, params->m_strOrgPath, kBlockScrambled);
    ReadFileString(m_file, port, 0);
    int32_t value = 0;
    for (char16_t c : port) {
      // Stops at the first character that isn't a digit, or once the value has passed 99999, which
      // keeps it far from int overflow. "8080" gives 8080, "12a" gives 12, an empty string 0, and
      // "1234567" stops at 123456.
      if (c < u'0' || c > u'9' || value > 99999) break;
      value = value * 10 + (c - u'0');
    }
    params->m_nDirectPort = value;
    m_mgr.PrjStore().m_pNet = std::move(params);
  }
}

}  // namespace

// The entry point clears the error first and tests the file before the reader asks it for its
// position. A null file returns 0 with error 0. A file exception from any depth of the reading
// ends here as kPrjErrShort; sections stored before it stay in the project.
int KvtPrjReadLegacyBody(KvtMgr& project, CFile* file, int* error, HxProgress* progress, int mask) {
  KvtPrjSetError(error, 0);
  if (!file) return 0;
  try {
    return V6Reader(project, file, error, progress, static_cast<uint32_t>(mask)).Run();
  } catch (const CFileException&) {
    KvtPrjSetError(error, kPrjErrShort);
    return 0;
  }
}

// The elevation project with its display control, embedded in the older
// form or in a file of its own; one that cannot be read is left out.
void V6Reader::ReadHMesh() {
  _ITEMHEAD head;
  uint8_t scale[12];
  if (!SeekTo(Entry(kV6HMesh).offset) || !ReadItemHead(head) || !DocReadExact(m_file, scale, sizeof scale)) return;
  // The 12 bytes of display control are set before the elevation data is read, so they stay even
  // when the data can't be loaded.
  m_mgr.SetHMeshScaleCtrl(scale);
  const HxProgressItem item(m_child.get());
  auto mesh = std::make_unique<KvtHMeshMgr>();
  if (head.v[kItemPathLen] <= 0) {
    int error = 0;
    if (!mesh->ReadV6(m_file, &error, m_child.get())) {
      HxLogPrint(u"KvtMgr::_Read(KvtHMeshMgr) not read (%d)", error);
      return;
    }
    mesh->SetUntitled(TRUE);
  } else {
    std::u16string stored;
    KvtFileStatus status;
    status.nKind = 5;  // the elevation project's document kind
    // Without a stored path the loader isn't called and ok is 0. The status is added in either
    // case, so the failed file is still listed.
    const int ok = ReadPath(stored) && KvtPrjLoadDoc(m_mgr, *mesh, stored, 0, status);
    status.nLockResult = ok;
    AddStatus(status);
    if (!ok) return;
  }
  m_mgr.SetHMeshMgr(mesh.release());
}

// The pictures: count field 1 names a picture file (kept even when it does
// not load, with the resolved path; a network-linked project keeps only a
// fetched one that reads), anything else is a picture block that must read.
void V6Reader::ReadPictures() {
  std::vector<_FILEPTR_S> table;
  if (!SeekTo(Entry(kV6Pictures).offset) || !ReadTable(Entry(kV6Pictures).count, table)) return;
  for (const _FILEPTR_S& item : table) {
    if (!SeekTo(item.offset)) continue;
    std::unique_ptr<KvtPicture> picture;
    if (item.count == 1) {
      std::u16string resolved;
      const std::u16string stored = StoredPath();
      if (!stored.empty()) picture = KvtPrjLoadStoredPicture(m_mgr, stored, 0, &resolved);
      // The placeholder needs a resolved path, so an item with an empty stored path leaves no
      // picture behind.
      if (!picture && !m_mgr.IsNetLinked() && !resolved.empty()) {
        picture = std::make_unique<KvtPicture>();
        picture->SetPathName(resolved);
      }
    } else {
      picture = std::make_unique<KvtPicture>();
      int error = 0;
      if (!picture->ReadBinary(m_file, &error, nullptr)) picture.reset();
    }
    if (!picture) continue;
    picture->SetMgr(&m_mgr);
    // Ownership passes only when AddPicture accepts the picture; otherwise the unique_ptr deletes
    // it at the end of the pass.
    if (m_mgr.AddPicture(picture.get())) (void)picture.release();  // the project owns it
  }
  m_mgr.GetPictureFolder()->SetModified(0, 0, 9999);
}

// The print layouts, each in its own binary form: item 0 is the project's
// current layout, the others go to the print-layout tree by its folder
// records (entry 23), else into its root.
void V6Reader::ReadPrintInfos() {
  std::vector<_FILEPTR_S> table;
  KvtPrjMemberList<KvtPrintInfo> layouts;
  if (SeekTo(Entry(kV6PrintInfos).offset) && ReadTable(Entry(kV6PrintInfos).count, table)) {
    for (size_t k = 0; k < table.size(); ++k) {
      if (!SeekTo(table[k].offset)) continue;
      auto layout = std::make_unique<KvtPrintInfo>();
      if (!layout->ReadBinary(m_file, nullptr, nullptr)) continue;
      // A null result means the layout isn't for the list, as for one taken over as the current
      // layout; only layouts that come back go on to the folder tree.
      if ((layout = KvtPrjPlaceLayout(m_mgr, std::move(layout), k == 0))) layouts.Add(std::move(layout));
    }
  }
  // Runs even when the table couldn't be read: the list is then empty, but the root still gets its
  // name.
  PlaceTree(kV6PrintInfoTree, m_mgr.GetPrintInfoFolder(), layouts);
}

// The triangulated network with its display control, embedded or in a file
// of its own (fetched with flags 0 for a network-linked project).
void V6Reader::ReadTin() {
  _ITEMHEAD head;
  uint8_t scale[12];
  if (!SeekTo(Entry(kV6Tin).offset) || !ReadItemHead(head) || !DocReadExact(m_file, scale, sizeof scale)) return;
  m_mgr.SetTinStatus(scale);
  std::unique_ptr<KvtTin> tin;
  if (head.v[kItemPathLen] <= 0) {
    tin = KvtPrjReadEmbeddedTin(m_file, u"KvtMgr::ReadLegacyBody");
  } else {
    std::u16string resolved;
    const std::u16string stored = StoredPath();
    if (!stored.empty()) tin = KvtPrjLoadStoredTin(m_mgr, stored, 0, &resolved);
    // Only a network loaded from a file gets a path name; an embedded one has no file of its own.
    if (tin && !resolved.empty()) tin->SetPathName(resolved);
  }
  if (tin) m_mgr.SetTin(tin.release());
}

// The quick shapes: by path (fetched with flags 1 and marked so for a
// network-linked project; an empty set stays when the fetch brings no file)
// or embedded as nDataLen bytes.
void V6Reader::ReadQShape() {
  _ITEMHEAD head;
  if (!SeekTo(Entry(kV6QShape).offset) || !ReadItemHead(head)) return;
  std::unique_ptr<KvtQShape> shapes;
  if (head.v[kItemPathLen] > 0) {
    const std::u16string stored = StoredPath();
    if (!stored.empty()) shapes = KvtPrjLoadStoredQShape(m_mgr, stored, 1);
    if (!shapes && m_mgr.IsNetLinked()) shapes = std::make_unique<KvtQShape>();
  } else {
    shapes = KvtPrjReadEmbeddedQShape(m_file, head.v[kItemDataLen]);
  }
  // Called with null as well when nothing was loaded, so the install step has to deal with a
  // missing set.
  KvtPrjInstallQShape(m_mgr, std::move(shapes));
}
