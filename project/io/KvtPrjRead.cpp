// The project reader: the object file block, the project header and the
// sections of the mask. Every count, length and offset comes from the file
// and is checked against it before it sizes or indexes anything; sections
// whose classes are not part of this build are kept as bytes.
//
// The project's default display mode comes back whole: its per-layer records
// are read with it (a copy of the mode record and draw order alone would
// lose them on every load and save).
#include <memory>
#include <vector>

#include "db/DbErrorInfo.h"
#include "db/KvtDb.h"
#include "doc/DocLoadReason.h"
#include "doc/BlockFile.h"
#include "doc/KvtAccess.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtScript.h"
#include "doc/KvtSectionTable.h"
#include "doc/KvtValueStores.h"
#include "doc/ObjectFileHeader.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"
#include "project/KvtBookmark.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjBkProject.h"
#include "project/io/KvtPrjBlockCheck.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjLegacy.h"
#include "project/io/KvtPrjMember.h"
#include "project/io/KvtPrjMemberLoad.h"
#include "project/io/KvtPrjReaderBase.h"
#include "project/io/KvtPrjOverlays.h"
#include "project/io/KvtPrjWaLine.h"
#include "project/io/KvtPrjSections.h"
#include "project/io/KvtPrjQShape.h"
#include "project/io/KvtPrjWai.h"
#include "project/KvtPrjStore.h"
#include "project/KvtSysEnv.h"
#include "project/io/ProjectFile.h"
#include "shape/KvtEShape.h"
#include "style/RenderParams.h"
#include "util/HxCompress.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"
#include "util/HxXmlParser.h"

namespace {

// The area-map depth and the nested-project flag of the project reads of
// this thread (shared with the readers of the older forms).
thread_local int t_areaMapReads = 0;
// Set while a project's background projects are read: the nested projects'
// own background-project sections are kept as bytes, not read.
thread_local int t_bkSection = 0;
constexpr int kMaxAreaMapDepth = kPrjMaxAreaMapDepth;
// The file-status kind of a project's script file.
constexpr int kPrjStatusScriptFile = 21;

void SetError(int* error, int code) {
  if (error) *error = code;
}

class PrjReader : KvtPrjReaderBase {
public:
  PrjReader(KvtMgr& mgr, CFile* file, int* error, HxProgress* progress, uint32_t mask, int info)
      : KvtPrjReaderBase(mgr, file, error, progress, mask), m_info(info),
        m_base(file->GetPosition()) {}

  int Run();

private:
  // Sections without a mask bit are always read.
  bool Has(uint32_t bit) const { return bit == 0 || KvtPrjReaderBase::Has(bit); }
  const _FILEPTR& Entry(int entry) const { return m_head.fp[entry]; }
  bool SeekTo(int64_t offset) { return KvtSeekInFile(m_file, m_base, offset); }
  // The member table of an entry: `count` entries at the position (0 when it does not fit).
  bool ReadTable(int count, std::vector<_FILEPTR>& table) {
    table.clear();
    if (count < 1 || static_cast<uint64_t>(count) * sizeof(_FILEPTR) > DocRemaining(m_file)) return false;
    table.resize(static_cast<size_t>(count));
    return DocReadExact(m_file, table.data(), table.size() * sizeof(_FILEPTR));
  }
  bool ReadItemHead(_ITEMHEAD& head) {
    return DocReadExact(m_file, &head, sizeof head) && head.nSize == static_cast<int32_t>(sizeof head);
  }
  // A path string whose length the item head gives (it must match the string).
  bool ReadPath(int32_t length, std::u16string& path) {
    return length > 0 && ReadFileString(m_file, path, 0) == length;
  }
  int Stopped(int code) {
    SetError(m_error, code);
    return 0;
  }

  // After an embedded member failed: 0 (the section stops) for a stop asked
  // through the progress object, else its status is appended and 1.
  int EmbeddedFailed(int error, KvtFileStatus& status) {
    if (error == kPrjErrStopped) return Stopped(error);
    // A member whose bytes end before its own contents do makes the file
    // inconsistent: the project is refused, not loaded without it.
    if (error == kPrjErrShort) {
      if (DocLoadReason().empty()) DocSetLoadReason(u"an embedded member ends before its contents");
      return Stopped(error);
    }
    status.nError = error;
    AddStatus(status);
    return 1;
  }
  int ReadSection(int entry);
  int ReadLayers();
  int ReadRenderParams();
  int ReadDbs();
  int ReadAreaMap();
  int ReadTin();
  int ReadHMesh();
  int ReadScript();
  int ReadEShape();
  int ReadDbs2();
  // Each member is one drawing layer's KML; a member that does not read is
  // not kept, and the others still are.
  template <class T>
  int ReadDrawingLayers(int entry, int (KvtMgr::*add)(T*)) {
    std::vector<_FILEPTR> table;
    if (!SeekTo(Entry(entry).offset) || !ReadTable(Entry(entry).count, table)) return 1;
    const int n = static_cast<int>(table.size());
    for (int i = 0; i < n; ++i) {
      const _FILEPTR& member = table[static_cast<size_t>(i)];
      if (m_progress) m_progress->Step(i, n);
      if (member.offset <= 0 || member.length < 0 || !SeekTo(member.offset)) continue;
      auto layer = std::make_unique<T>();
      if (layer->ReadEmbedded(m_file, static_cast<uint64_t>(member.length), nullptr, nullptr) &&
          (m_mgr.*add)(layer.get()))
        layer.release();
    }
    return 1;
  }
  int ReadBkProjects();
  int ReadDispModes();
  int ReadPictures();
  int ReadPrintInfos();
  // The folder tree of a section; members not placed by it go to the root.
  template <class T>
  void PlaceTree(int entry, KvtFolder<T>* root, KvtPrjMemberList<T>& members, bool objects);
  // A member by path the current way, with the item head's visibility and lock mode.
  template <class T>
  KvtPrjMemberRef<T> CurrentRef(int visible, int lockMode) const {
    KvtPrjMemberRef<T> ref;
    ref.load = KvtPrjPathLoad::Current;
    ref.nVisible = visible;
    ref.nLockMode = lockMode;
    ref.nInfo = m_info;
    ref.pProgress = m_child.get();
    return ref;
  }
  // An empty member with the project's password.
  template <class T>
  std::unique_ptr<T> NewMember() {
    auto member = std::make_unique<T>();
    member->SetPassword(m_mgr.GetPassword(), m_mgr.GetProtectMode());
    return member;
  }

  // The members' progress object (not in information mode): layers and
  // tables report to it.
  std::unique_ptr<HxProgress> m_child;
  int m_info;
  uint64_t m_base;
  _MGRHEADER m_head{};
};

int PrjReader::Run() {
  ObjectFileHeader block;
  int code = 0;
  if (!block.Read(m_file, &code) || block.m_nKind != kObjectKindMgr || block.m_nVersion < ObjectFileHeader::kVersion) {
    // Not the current block: the readers of the older forms take it.
    m_file->Seek(static_cast<int64_t>(m_base), CFile::begin);
    return KvtPrjReadLegacyBody(m_mgr, m_file, m_error, m_progress, static_cast<int>(m_mask));
  }
  if (!m_info) m_child = HxCreateChildProgress(m_progress);
  if (const bool whole = DocReadExact(m_file, &m_head, sizeof m_head);
      !whole || m_head.nSize != static_cast<int32_t>(sizeof m_head)) {
    DocSetLoadReason(whole ? HxFormat(u"the project header gives its size as %d", m_head.nSize)
                           : HxFormat(u"file ends at byte %llu inside the project header", m_file->GetLength()));
    m_file->Seek(static_cast<int64_t>(m_base), CFile::begin);
    return Stopped(kPrjErrShort);
  }
  // A file cut short or with a directory that disagrees with its bytes is
  // refused whole: nothing of it is read.
  if (std::u16string reason = KvtPrjCheckBlocks(m_file, m_base, m_head); !reason.empty()) {
    HxLogPrint(u"KvtMgr::_Read: %s", reason.c_str());
    DocSetLoadReason(std::move(reason));
    m_file->Seek(static_cast<int64_t>(m_base), CFile::begin);
    return Stopped(kPrjErrShort);
  }
  m_mgr.SetDeferLayerLoad(m_head.bDeferHiddenLayers);
  m_mgr.SetDeferDbLoad(m_head.bDeferHiddenDbs);
  m_mgr.SetRelativePaths(m_head.bRelativePath);
  std::u16string title;
  if (Entry(kPrjTitle).count > 0 && ReadFilePtrString(m_file, &Entry(kPrjTitle), title, m_base, 0) > 0)
    m_mgr.SetTitle(title);
  for (const KvtPrjSectionInfo& section : KvtPrjSectionOrder()) {
    const _FILEPTR& fp = Entry(section.nEntry);
    if (section.nEntry == kPrjTitle || !Has(section.nMask) || FilePtrIsEmpty(fp)) continue;
    if (section.bKept) {
      KvtPrjReadKept(m_file, m_base, m_head, section.nEntry, m_mgr.PrjStore());
      continue;
    }
    if (!ReadSection(section.nEntry)) return 0;
  }
  KvtPrjReadOverlays(m_mgr);
  KvtPrjReadWaLine(m_mgr);
  if (m_mask & kPrjMaskDispModes) m_mgr.GetDispModeFolder()->SetModified(0, 0, 9999);
  m_mgr.RebuildLayerList();
  if ((m_mask & kPrjMaskLayers) && m_mgr.GetLayerFolder()->GetCount(9999) < 1) {
    DocSetLoadReason(u"the project has no layer that could be read");
    return Stopped(kPrjErrNoLayer);
  }
  m_mgr.SetModified(0);
  return 1;
}

int PrjReader::ReadSection(int entry) {
  const _FILEPTR& fp = Entry(entry);
  KvtPrjStore& store = m_mgr.PrjStore();
  switch (entry) {
    case kPrjLayers: return fp.count > 0 ? ReadLayers() : 1;
    case kPrjRenderParams: return fp.count > 0 ? ReadRenderParams() : 1;
    case kPrjDispModes: return fp.count > 0 ? ReadDispModes() : 1;
    case kPrjPictures: return ReadPictures();
    case kPrjPrintInfos: return ReadPrintInfos();
    case kPrjPictureTree:
    case kPrjPrintInfoTree: {
      // Read with their items; a tree without an item section is read alone.
      const int items = entry == kPrjPictureTree ? kPrjPictures : kPrjPrintInfos;
      if (!FilePtrIsEmpty(Entry(items)) || fp.count < 1) return 1;
      if (entry == kPrjPictureTree) {
        KvtPrjMemberList<KvtPicture> none;
        PlaceTree(entry, m_mgr.GetPictureFolder(), none, true);
      } else {
        KvtPrjMemberList<KvtPrintInfo> none;
        PlaceTree(entry, m_mgr.GetPrintInfoFolder(), none, true);
      }
      return 1;
    }
    case kPrjPalette: {
      if (fp.count < 1 || !SeekTo(fp.offset)) return 1;
      auto params = std::make_unique<RenderParams>();
      if (params->ReadBinary(m_file, nullptr, nullptr) && params->GetArcPenCount() > 0 &&
          params->GetPolBrushCount() > 0 && params->GetPntPatCount() > 0) {
        params->SetModified(0);
        m_mgr.SetStoredRenderParams(params.release());
      }
      return 1;
    }
    case kPrjSysEnv: {
      if (fp.count < 1 || !SeekTo(fp.offset) || fp.length <= 0 || fp.length > 0x7FFFFFFF) return 1;
      KvtSysEnv env;
      if (env.Read(m_file, static_cast<int>(fp.length))) *m_mgr.GetSysEnv() = env;
      return 1;
    }
    case kPrjDbs: return fp.offset > 0 ? ReadDbs() : 1;
    case kPrjMemo:
      ReadFilePtrString(m_file, &fp, store.m_strMemo, m_base, 0);
      return 1;
    case kPrjAliases: {
      if (fp.count < 1 || !SeekTo(fp.offset)) return 1;
      for (int32_t i = 0; i < fp.count; ++i) {
        std::u16string stored, actual;
        if (!ReadFileString(m_file, stored, 0) || !ReadFileString(m_file, actual, 0)) break;
        m_mgr.AddLoadPathPair(stored, actual);
      }
      return 1;
    }
    case kPrjScript: return ReadScript();
    case kPrjAreaMap: return fp.count > 0 ? ReadAreaMap() : 1;
    case kPrjTin: return ReadTin();
    case kPrjHMesh: return ReadHMesh();
    case kPrjQShape: return KvtPrjReadQShape(m_mgr, m_file, m_base, m_head, m_info);
    case kPrjWai: return KvtPrjReadWai(m_mgr, m_file, m_base, m_head);
    case kPrjEShape: return ReadEShape();
    case kPrjBlobs: return (m_mgr.ValueStores().Blobs().ReadBlobSection(m_file, &fp, m_base), 1);
    case kPrjNamedBlobs: return (m_mgr.ValueStores().NamedBlobs().ReadNamedBlobSection(m_file, &fp, m_base), 1);
    case kPrjKeyList: return (m_mgr.KeyList().ReadKeyListSection(m_file, &fp, m_base), 1);
    case kPrjStringMap: return (m_mgr.ValueStores().Strings().ReadStringMapSection(m_file, &fp, m_base), 1);
    case kPrjXmlObject: return (m_mgr.XmlStore().ReadXmlObjectSection(m_file, &fp, m_base), 1);
    case kPrjLink: {
      if (fp.count < 1 || !SeekTo(fp.offset)) return 1;
      const uint64_t remaining = DocRemaining(m_file);
      auto link = std::make_unique<GLLinkBase>();
      if (link->Read(m_file, static_cast<int>(std::min<uint64_t>(remaining, 0x7FFFFFFF))))
        store.m_pLink = std::move(link);
      return 1;
    }
    case kPrjDbs2: return fp.count > 0 ? ReadDbs2() : 1;
    case kPrjBkProjects: return ReadBkProjects();
    case kPrjNet: {
      auto params = std::make_unique<NetConnectParams>();
      if (ReadFilePtrObject(m_file, &fp, params.get(), m_base, 0)) store.m_pNet = std::move(params);
      return 1;
    }
    case kPrjBookMarks: return (m_mgr.GetBookMarkList()->Read(m_file, &fp, m_base), 1);
    case kPrjAccess: return (KvtReadAccessSection(m_mgr, m_file, &fp, m_base), 1);
    case kPrjCjShapes: return ReadDrawingLayers<CJShape>(entry, &KvtMgr::AddCJShape);
    case kPrjDkShapes: return ReadDrawingLayers<DKShape>(entry, &KvtMgr::AddDKShape);
    case kPrjWms: {
      std::vector<_FILEPTR> table;
      if (fp.count < 1 || fp.offset <= 0 || !SeekTo(fp.offset) || !ReadTable(fp.count, table)) return 1;
      for (const _FILEPTR& member : table) {
        auto client = std::make_unique<KvtWMSclient>();
        if (member.offset > 0 && member.length > 0 && SeekTo(member.offset))
          client->Read(m_file, static_cast<uint64_t>(member.length));
        m_mgr.GetWmsClients().push_back(std::move(client));
      }
      return 1;
    }
    case kPrjWmts: {
      std::vector<_FILEPTR> table;
      if (fp.count < 1 || fp.offset <= 0 || !SeekTo(fp.offset) || !ReadTable(fp.count, table)) return 1;
      for (const _FILEPTR& member : table) {
        auto client = std::make_unique<KvtWMTSclient>();
        if (member.offset > 0 && member.length > 0 && SeekTo(member.offset))
          client->Read(m_file, static_cast<uint64_t>(member.length));
        m_mgr.GetWmtsClients().push_back(std::move(client));
      }
      return 1;
    }
    case kPrjCjbk:
      if (fp.count > 0 && fp.offset > 0 && SeekTo(fp.offset)) m_mgr.GetCJBK()->ReadBinary(m_file, nullptr, nullptr);
      return 1;
    default: return 1;  // tree entries are read with their sections
  }
}

template <class T>
void PrjReader::PlaceTree(int entry, KvtFolder<T>* root, KvtPrjMemberList<T>& members, bool objects) {
  const _FILEPTR& fp = Entry(entry);
  members.HandOver([&](std::vector<T*>& items, std::vector<T*>& refused) {
    int placed = 0;
    if (fp.count >= 1) {
      if (SeekTo(fp.offset) && root->ReadTree(m_file, items, &refused)) {
        placed = 1;
        if (objects && fp.count >= 2) root->ReadFolderObjects(m_file);
      }
    }
    const int left = KvtPrjAddToRoot(root, items, refused);
    if (placed && left) HxLogPrint(u"KvtMgr::_Read: %d item(s) of section %d placed in the root folder", left, entry);
  });
  root->SetName(m_mgr.GetTitle());
  root->SetModified(0, 0, 9999);
}

int PrjReader::ReadLayers() {
  const _FILEPTR& fp = Entry(kPrjLayers);
  _ITEMHEAD section;
  if (!SeekTo(fp.offset) || !ReadItemHead(section)) return 1;
  const int32_t n = section.v[kItemCount];
  std::vector<_FILEPTR> table;
  if (!ReadTable(n, table)) return 1;
  KvtPrjMemberList<KvtLayer> layers;
  for (int32_t i = 0; i < n; ++i) {
    if (m_progress && m_progress->Step(i, n)) return Stopped(kPrjErrStopped);
    const HxProgressItem item(m_child.get());
    KvtFileStatus status;
    status.nKind = 2;
    _ITEMHEAD head;
    if (!SeekTo(table[static_cast<size_t>(i)].offset) || !ReadItemHead(head)) continue;
    KvtPrjMemberRef<KvtLayer> ref = CurrentRef<KvtLayer>(head.v[kItemLayerVisible], head.v[kItemLayerLockMode]);
    std::unique_ptr<KvtLayer> layer;
    int error = 0;
    const int32_t pathLen = head.v[kItemLayerPathLen];
    if (pathLen == 0) {
      layer = KvtPrjLoadEmbedded<KvtLayer>(m_mgr, NewMember<KvtLayer>(), [this](KvtLayer& member, int* code) {
        return m_info ? member.ReadInfo(m_file, code) : member.ReadBinary(m_file, code, m_child.get());
      }, error);
      if (!layer && !EmbeddedFailed(error, status)) return 0;
    } else {
      if (ReadPath(pathLen, ref.strStored)) layer = KvtPrjLoadMember<KvtLayer>(m_mgr, nullptr, ref, status, error);
      else status.nError = kPrjErrShort;
      AddStatus(status);
      if (status.nError == kPrjErrStopped) return Stopped(kPrjErrStopped);
    }
    if (layer) {
      layer->SetVisible(head.v[kItemLayerVisible]);
      layer->SetLockFlags(255, head.v[kItemLayerLockFlags]);
      layer->SetStoredValue(head.v[kItemLayerStoredValue]);
      layer->SetMgr(&m_mgr);
    }
    layers.Add(std::move(layer));
  }
  PlaceTree(kPrjLayerTree, m_mgr.GetLayerFolder(), layers, true);
  const int32_t base = section.v[kItemBaseLayer];
  if (base >= 0) m_mgr.SetBaseLayer(base, 1);
  m_mgr.RebuildLayerList();
  m_mgr.GetLayerFolder()->SetModified(0, 0, 9999);
  return 1;
}

int PrjReader::ReadRenderParams() {
  const _FILEPTR& fp = Entry(kPrjRenderParams);
  std::vector<_FILEPTR> table;
  if (!SeekTo(fp.offset) || !ReadTable(fp.count, table)) return 1;
  KvtPrjMemberList<RenderParams> sets;
  for (const _FILEPTR& member : table) {
    KvtFileStatus status;
    status.nKind = 10;
    auto set = std::make_unique<RenderParams>();
    int ok = 0;
    if (SeekTo(member.offset)) {
      if (member.count == 2) {
        std::u16string stored;
        if (ReadFileString(m_file, stored, 0) > 0) {
          ok = KvtPrjLoadDoc(m_mgr, *set, stored, m_info, status);
          if ((!ok && status.nError != kPrjErrStopped) || (ok && status.strRealPath != status.strPath)) {
            if (ok) {
              status.nLockResult = set->LockFile(KvtLockShared);
              set->LockFile(KvtLockNone);
            }
            AddStatus(status);
          }
        }
      } else if (member.count == 1) {
        int error = 0;
        ok = set->ReadBinary(m_file, &error, nullptr);
        if (!ok && error != kPrjErrStopped) {
          status.nError = error;
          AddStatus(status);
        }
      }
    }
    if (!ok) {
      set.reset();
    } else {
      set->SetMgr(&m_mgr);
      set->SetModified(0);
    }
    sets.Add(std::move(set));
  }
  PlaceTree(kPrjRenderParamsTree, m_mgr.GetRenderParamsFolder(), sets, false);
  return 1;
}

int PrjReader::ReadDispModes() {
  const _FILEPTR& fp = Entry(kPrjDispModes);
  std::vector<_FILEPTR> table;
  if (!SeekTo(fp.offset) || !ReadTable(fp.count, table)) return 1;
  for (size_t k = 0; k < table.size(); ++k) {
    const _FILEPTR& member = table[k];
    KvtFileStatus status;
    status.nKind = 13;
    auto mode = std::make_unique<KvtDispMode>();
    int ok = 0;
    if (SeekTo(member.offset)) {
      if (k > 0 && member.count == 2) {
        std::u16string stored;
        if (ReadFileString(m_file, stored, 0) > 0) {
          ok = KvtPrjLoadDoc(m_mgr, *mode, stored, m_info, status);
          if (!ok && status.nError != kPrjErrStopped) AddStatus(status);
        }
      } else {
        ok = mode->ReadBinary(m_file, nullptr, nullptr);
      }
    }
    if (!ok) continue;  // a display mode that cannot be read is left out
    if (k == 0) {
      m_mgr.GetDispMode()->CopyFrom(mode.get());
      continue;
    }
    KvtDispMode* added = mode.get();
    if (!m_mgr.AddDispMode(added, 0)) continue;
    mode.release();  // the display-mode tree owns it now
    added->SetModified(FALSE);
  }
  m_mgr.GetDispModeFolder()->SetModified(0, 1, 9999);
  m_mgr.GetDispMode()->SetModified(FALSE);
  return 1;
}

int PrjReader::ReadPictures() {
  const _FILEPTR& fp = Entry(kPrjPictures);
  std::vector<_FILEPTR> table;
  KvtPrjMemberList<KvtPicture> pictures;
  if (fp.count > 0 && SeekTo(fp.offset) && ReadTable(fp.count, table)) {
    std::u16string base = m_mgr.GetLastIoPath();
    if (base.empty()) base = m_file->GetFilePath();
    for (const _FILEPTR& member : table) {
      auto picture = std::make_unique<KvtPicture>();
      picture->SetMgr(&m_mgr);
      int ok = 0;
      if (member.count == 1) {
        // An older file names the picture's own file.
        std::u16string stored;
        KvtFileStatus status;
        if (SeekTo(member.offset) && ReadFileString(m_file, stored, 0) > 0) {
          KvtPrjLoadDoc(m_mgr, *picture, stored, m_info, status);
          ok = 1;  // kept whether or not its file loaded
        }
      } else if (member.length > 0 && SeekTo(member.offset)) {
        // The block is read from exactly the bytes its member names.
        std::unique_ptr<HxMemFile> view = KvtReadMemFile(m_file, member.length);
        if (view) {
          view->SetFilePath(m_file->GetFilePath());
          ok = m_info ? picture->ReadBlockInfo(view.get()) : picture->ReadBlock(view.get(), nullptr, nullptr, base);
        }
      }
      if (!ok) picture.reset();
      pictures.Add(std::move(picture));
    }
  }
  PlaceTree(kPrjPictureTree, m_mgr.GetPictureFolder(), pictures, true);
  return 1;
}

int PrjReader::ReadPrintInfos() {
  const _FILEPTR& fp = Entry(kPrjPrintInfos);
  std::vector<_FILEPTR> table;
  KvtPrjMemberList<KvtPrintInfo> layouts;
  if (fp.count > 0 && SeekTo(fp.offset) && ReadTable(fp.count, table)) {
    for (size_t k = 0; k < table.size(); ++k) {
      auto layout = std::make_unique<KvtPrintInfo>();
      std::unique_ptr<HxMemFile> view;
      if (table[k].length > 0 && SeekTo(table[k].offset)) view = KvtReadMemFile(m_file, table[k].length);
      if (!view || !layout->ReadBinary(view.get(), nullptr, nullptr)) layout.reset();
      else if (!(layout = KvtPrjPlaceLayout(m_mgr, std::move(layout), k == 0))) continue;
      layouts.Add(std::move(layout));  // a layout that did not read keeps its place
    }
  }
  PlaceTree(kPrjPrintInfoTree, m_mgr.GetPrintInfoFolder(), layouts, true);
  return 1;
}

int PrjReader::ReadDbs() {
  const _FILEPTR& fp = Entry(kPrjDbs);
  std::vector<_FILEPTR> table;
  if (!SeekTo(fp.offset)) return 1;
  if (fp.count > 0 && !ReadTable(fp.count, table)) return 1;
  const std::u16string only = m_mgr.GetKeyString(u"_@tmpdbsel@_", u"");
  KvtPrjMemberList<KvtDb> tables;
  const int32_t n = static_cast<int32_t>(table.size());
  for (int32_t i = 0; i < n; ++i) {
    if (m_progress && m_progress->Step(i, n)) return Stopped(kPrjErrStopped);
    const HxProgressItem item(m_child.get());
    _ITEMHEAD head;
    if (!SeekTo(table[static_cast<size_t>(i)].offset) || !ReadItemHead(head)) continue;
    KvtFileStatus status;
    status.nKind = 3;
    DbTakeStaleLink();  // what this member's link says, nothing older
    const int32_t viewLen = head.v[kItemDbViewInfoLen];
    std::unique_ptr<HxMemFile> view;
    if (viewLen > 0) view = KvtReadMemFile(m_file, viewLen);
    if (viewLen < 0 || (viewLen > 0 && !view)) continue;
    KvtPrjMemberRef<KvtDb> ref = CurrentRef<KvtDb>(head.v[kItemDbVisible], head.v[kItemDbLockMode]);
    std::unique_ptr<KvtDb> db;
    int error = 0;
    const int32_t pathLen = head.v[kItemDbPathLen];
    if (pathLen == 0) {
      std::unique_ptr<KvtDb> made = NewMember<KvtDb>();
      made->SetMgr(&m_mgr);
      if (!only.empty()) made->SetKey(u"_@tmpdbsel@_", only.c_str());
      db = KvtPrjLoadEmbedded<KvtDb>(m_mgr, std::move(made), [this](KvtDb& member, int* code) {
        const int ok = m_info ? member.ReadInfo(m_file, code) : member.ReadBinary(m_file, code, m_child.get());
        return ok || *code == kPrjErrDbLink;
      }, error);
      if (db && error == kPrjErrDbLink) {
        status.bLoaded = 1;
        status.nError = error;
        status.strPath = KvtPrjDbLinkText(*db) + u"(" + db->GetTitle() + u")";
        status.strReason = DbTakeStaleLink();
        AddStatus(status);
      } else if (!db && !EmbeddedFailed(error, status)) {
        return 0;
      }
    } else {
      if (ReadPath(pathLen, ref.strStored)) db = KvtPrjLoadMember<KvtDb>(m_mgr, nullptr, ref, status, error);
      else status.nError = kPrjErrShort;
      AddStatus(status);
      if (status.nError == kPrjErrStopped) return Stopped(kPrjErrStopped);
    }
    if (db && !only.empty() && db->GetTitle() != only) db.reset();
    if (db) {
      if (view) db->SetNamedBlob(u"ViewInfo", view.release());
      db->SetVisible(head.v[kItemDbVisible]);
      db->SetLockFlags(255, head.v[kItemDbLockFlags]);
      db->SetMgr(&m_mgr);
    }
    tables.Add(std::move(db));
  }
  PlaceTree(kPrjDbTree, m_mgr.GetDbFolder(), tables, true);
  return 1;
}

int PrjReader::ReadAreaMap() {
  if (t_areaMapReads >= kMaxAreaMapDepth) return 1;
  _ITEMHEAD head;
  if (!SeekTo(Entry(kPrjAreaMap).offset) || !ReadItemHead(head)) return 1;
  auto area = std::make_unique<KvtMgr>(nullptr, 1);
  ++t_areaMapReads;
  int ok = 0;
  const int32_t pathLen = head.v[kItemPathLen];
  if (pathLen == 0) {
    ok = KvtPrjRead(*area, m_file, nullptr, nullptr, -1, 0);
  } else {
    std::u16string stored;
    KvtFileStatus status;
    status.nKind = 1;
    if (ReadPath(pathLen, stored)) ok = KvtPrjLoadDoc(m_mgr, *area, stored, m_info, status);
    status.nLockResult = ok;
    AddStatus(status);
  }
  --t_areaMapReads;
  if (!ok) return 1;
  area->GetDbFolder()->SetKind(1);
  m_mgr.SetLinkedProject(area.release());
  return 1;
}

// The TIN with its display status, stored in the project or in a file of
// its own. A TIN that cannot be read leaves the section's bytes kept, so a
// save gives them back.
// The script block, with the project's path as the base of a script file it
// names (none for a network-linked project, whose script file is fetched
// from the network source); a script file leaves a file status of its own.
int PrjReader::ReadScript() {
  const _FILEPTR& fp = Entry(kPrjScript);
  if (fp.count < 1 || !SeekTo(fp.offset)) return 1;
  const bool linked = m_mgr.IsNetLinked();
  const std::u16string base = linked ? std::u16string() : m_mgr.GetLastIoPath();
  KvtScript& script = m_mgr.Script();
  std::u16string stored;
  const BOOL read = script.ReadScriptSection(m_file, base.empty() ? nullptr : base.c_str(), &stored);
  if (!script.IsScriptExternal() || script.GetScriptPath().empty()) return 1;
  KvtFileStatus status;
  status.nKind = kPrjStatusScriptFile;
  status.strPath = stored;
  status.strRealPath = script.GetScriptPath();
  status.bLoaded = read ? 1 : 0;
  status.nLockResult = 1;
  if (linked) {
    const uint64_t back = m_file->GetPosition();
    if (std::unique_ptr<CFile> remote{m_mgr.OpenNetFile(script.GetScriptPath().c_str(), 1, nullptr)}) {
      try {
        remote->SeekToBegin();
        if (script.ReadScriptSection(remote.get(), nullptr, nullptr)) status.bLoaded = 1;
      } catch (const CFileException&) {
      }
    }
    m_file->Seek(static_cast<int64_t>(back), CFile::begin);
  }
  AddStatus(status);
  return 1;
}

int PrjReader::ReadTin() {
  _ITEMHEAD head;
  uint8_t scale[12];
  if (!SeekTo(Entry(kPrjTin).offset) || !ReadItemHead(head) || !DocReadExact(m_file, scale, sizeof scale)) {
    KvtPrjReadKept(m_file, m_base, m_head, kPrjTin, m_mgr.PrjStore());
    return 1;
  }
  auto tin = std::make_unique<KvtTin>();
  int ok = 0;
  const int32_t pathLen = head.v[kItemPathLen];
  if (pathLen == 0) {
    int error = 0;
    ok = tin->ReadBinary(m_file, &error, nullptr);
  } else {
    std::u16string stored;
    KvtFileStatus status;
    status.nKind = 8;  // the TIN's document kind
    if (ReadPath(pathLen, stored)) ok = KvtPrjLoadDoc(m_mgr, *tin, stored, m_info, status);
    status.nLockResult = ok;
    AddStatus(status);
  }
  if (!ok) {
    HxLogPrint(u"KvtMgr::_Read(KvtTin) not read: its section is kept as stored");
    KvtPrjReadKept(m_file, m_base, m_head, kPrjTin, m_mgr.PrjStore());
    return 1;
  }
  m_mgr.PrjStore().DropKept(kPrjTin);
  m_mgr.SetTinStatus(scale);
  m_mgr.SetTin(tin.release());
  return 1;
}

// The elevation project with its display status, stored in the project or in
// a file of its own. One that cannot be read leaves the section's bytes kept,
// so a save gives them back.
int PrjReader::ReadHMesh() {
  _ITEMHEAD head;
  uint8_t scale[12];
  if (!SeekTo(Entry(kPrjHMesh).offset) || !ReadItemHead(head) || !DocReadExact(m_file, scale, sizeof scale)) {
    KvtPrjReadKept(m_file, m_base, m_head, kPrjHMesh, m_mgr.PrjStore());
    return 1;
  }
  auto mesh = std::make_unique<KvtHMeshMgr>();
  int ok = 0;
  const int32_t pathLen = head.v[kItemPathLen];
  if (pathLen == 0) {
    int error = 0;
    ok = mesh->ReadBinary(m_file, &error, nullptr);
  } else {
    std::u16string stored;
    KvtFileStatus status;
    status.nKind = 5;  // the elevation project's document kind
    if (ReadPath(pathLen, stored)) ok = KvtPrjLoadDoc(m_mgr, *mesh, stored, m_info, status);
    status.nLockResult = ok;
    AddStatus(status);
  }
  if (!ok) {
    HxLogPrint(u"KvtMgr::_Read(KvtHMeshMgr) not read: its section is kept as stored");
    KvtPrjReadKept(m_file, m_base, m_head, kPrjHMesh, m_mgr.PrjStore());
    return 1;
  }
  m_mgr.PrjStore().DropKept(kPrjHMesh);
  m_mgr.SetHMeshScaleCtrl(scale);
  m_mgr.SetHMeshMgr(mesh.release());
  return 1;
}

// The editing shapes, stored in the project as one zlib stream of their XML
// text or in a file of their own. Shapes that cannot be read leave the
// section's bytes kept, so a save gives them back.
int PrjReader::ReadEShape() {
  const _FILEPTR& fp = Entry(kPrjEShape);
  if (fp.count < 1 || fp.offset <= 0) return 1;
  _ITEMHEAD head;
  if (!SeekTo(fp.offset) || !ReadItemHead(head)) {
    KvtPrjReadKept(m_file, m_base, m_head, kPrjEShape, m_mgr.PrjStore());
    return 1;
  }
  auto shapes = std::make_unique<KvtEShape>();
  int ok = 0;
  const int32_t pathLen = head.v[kItemPathLen], dataLen = head.v[kItemDataLen];
  if (pathLen > 0) {
    std::u16string stored;
    KvtFileStatus status;
    if (ReadPath(pathLen, stored)) ok = KvtPrjLoadDoc(m_mgr, *shapes, stored, m_info, status);
    status.nLockResult = ok;
    AddStatus(status);
  } else if (dataLen > 0 && static_cast<uint64_t>(dataLen) <= DocRemaining(m_file)) {
    std::vector<uint8_t> packed(static_cast<size_t>(dataLen));
    if (DocReadExact(m_file, packed.data(), packed.size())) {
      HxMemFile source(packed.data(), static_cast<unsigned>(packed.size()), 0, FALSE);
      HxMemFile text;
      int result = 0;
      // The text is held whole, so it is inflated no further than a document may be.
      HxDecompressFile(&text, &source, nullptr, &result, HxXmlMaxBufferBytes() + 1);
      int error = 0;
      ok = result == 0 && text.GetLength() <= HxXmlMaxBufferBytes() && shapes->ReadBinary(&text, &error, nullptr);
    }
  } else {
    return 1;
  }
  if (!ok) {
    HxLogPrint(u"KvtMgr::_Read(KvtEShape) not read: its section is kept as stored");
    KvtPrjReadKept(m_file, m_base, m_head, kPrjEShape, m_mgr.PrjStore());
    return 1;
  }
  m_mgr.PrjStore().DropKept(kPrjEShape);
  m_mgr.SetEShape(shapes.release());
  m_mgr.GetEShape()->ClearModified();
  return 1;
}

int PrjReader::ReadDbs2() {
  std::vector<_FILEPTR> table;
  if (!SeekTo(Entry(kPrjDbs2).offset) || !ReadTable(Entry(kPrjDbs2).count, table)) return 1;
  for (const _FILEPTR& member : table) {
    std::u16string stored;
    if (!KvtReadStringAt(m_file, m_base, member.offset, stored)) continue;
    KvtFileStatus status;
    const KvtResolvedPath resolved = KvtPrjResolveReference(m_mgr, stored, false, status);
    auto db = std::make_unique<KvtDb>();
    int error = 0;
    // A table the folder refuses (its ID is taken) is destroyed here.
    if (KvtPrjMayOpen(resolved, &error) && KvtPrjLoadResolved(*db, resolved, &error) &&
        m_mgr.GetDbFolder2()->Add(db.get()))
      db.release();
  }
  return 1;
}

int PrjReader::ReadBkProjects() {
  if (t_bkSection) {
    KvtPrjReadKept(m_file, m_base, m_head, kPrjBkProjects, m_mgr.PrjStore());
    if (!FilePtrIsEmpty(Entry(kPrjBkProjectTree)))
      KvtPrjReadKept(m_file, m_base, m_head, kPrjBkProjectTree, m_mgr.PrjStore());
    return 1;
  }
  std::vector<_FILEPTR> table;
  if (!SeekTo(Entry(kPrjBkProjects).offset) || !ReadTable(Entry(kPrjBkProjects).count, table)) return 1;
  KvtPrjMemberList<KvtMgr> projects;
  t_bkSection = 1;
  for (const _FILEPTR& member : table) {
    if (!SeekTo(member.offset)) continue;
    KvtFileStatus status;
    if (KvtMgr* project = KvtPrjReadBkProject(m_mgr, m_file, status)) projects.Add(std::unique_ptr<KvtMgr>(project));
  }
  t_bkSection = 0;
  PlaceTree(kPrjBkProjectTree, m_mgr.GetSubProjectFolder(), projects, false);
  return 1;
}

}  // namespace

int& KvtPrjAreaMapDepth() { return t_areaMapReads; }
int& KvtPrjNestedDepth() { return t_bkSection; }

int KvtPrjRead(KvtMgr& project, CFile* file, int* error, HxProgress* progress, int mask, int info) {
  SetError(error, 0);
  if (!file) return 0;
  try {
    return PrjReader(project, file, error, progress, static_cast<uint32_t>(mask), info).Run();
  } catch (const CFileException&) {
    SetError(error, kPrjErrShort);
    return 0;
  }
}

int KvtPrjReadLayerSections(KvtMgr& project, CFile* file, int* error, HxProgress* progress) {
  constexpr int kLayerSections = kPrjMaskLayers | kPrjMaskSysEnv | kPrjMaskMaps | kPrjMaskMemo | kPrjMaskBookMarks;
  return KvtPrjRead(project, file, error, progress, kLayerSections, 0);
}
