// The project writer: the object file block, the project header (written as
// a placeholder, then again once every section entry is known) and the
// sections of the mask in their fixed order.
#include <optional>
#include <vector>

#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "doc/KvtAccess.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtScript.h"
#include "doc/KvtValueStores.h"
#include "doc/ObjectFileHeader.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"
#include "project/KvtBookmark.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjBkProject.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjMember.h"
#include "project/io/KvtPrjOverlays.h"
#include "project/io/KvtPrjSections.h"
#include "project/io/KvtPrjWai.h"
#include "project/io/KvtPrjWaLine.h"
#include "project/KvtPrjStore.h"
#include "project/KvtSysEnv.h"
#include "project/io/ProjectFile.h"
#include "shape/KvtEShape.h"
#include "style/RenderParams.h"
#include "util/HxCompress.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxProgress.h"

namespace {

// Number of area map writes now nested on this thread. WriteAreaMap raises it around its recursive
// call of KvtPrjWrite.
thread_local int t_areaMapWrites = 0;
// While set, every project block this thread writes carries this time, nested and stub blocks
// included.
thread_local std::optional<int64_t> t_pinnedTime;
// Linked projects are embedded while the counter is 0 to 4; at 5 the area map section is left out.
// This ends the recursion when projects without a path link to each other in a circle.
constexpr int kMaxAreaMapDepth = 5;

void SetError(int* error, int code) {
  if (error) *error = code;
}

// One write of a project block.
class PrjWriter {
public:
  // The base is the file position at construction, so a project block can start anywhere in a
  // file, also inside another project's section. The file must already stand where the block
  // begins.
  PrjWriter(KvtMgr& mgr, CFile* file, int* error, HxProgress* progress, uint32_t mask, bool stub = false)
      : m_mgr(mgr), m_file(file), m_error(error), m_progress(progress), m_mask(mask), m_stub(stub),
        m_base(file->GetPosition()) {}

  int Run();

private:
  // Offsets count from the block's start, not the file's: with the base at 1000 and the file at
  // 1250 this gives 250.
  int64_t Pos() const { return static_cast<int64_t>(m_file->GetPosition() - m_base); }
  // A section whose mask bit is 0 cannot be switched off by the mask.
  bool Has(uint32_t bit) const { return bit == 0 || (m_mask & bit) != 0; }
  // Opens a section entry at the current position. The length stays 0 until End, so nothing of the
  // section may be written before this call.
  void Begin(int entry, int count) {
    m_head.fp[entry] = _FILEPTR{};
    m_head.fp[entry].count = count;
    m_head.fp[entry].offset = Pos();
  }
  // Needs the offset that Begin stored, and must run while the file still stands at the section's
  // end.
  void End(int entry) { m_head.fp[entry].length = Pos() - m_head.fp[entry].offset; }
  void WriteHead(const _ITEMHEAD& head) { m_file->Write(&head, sizeof head); }
  // Zeroed member table of `count` entries at the position; its position.
  uint64_t ReserveTable(int count) {
    const uint64_t at = m_file->GetPosition();
    std::vector<_FILEPTR> zero(static_cast<size_t>(count));
    if (count > 0) m_file->Write(zero.data(), static_cast<unsigned>(zero.size() * sizeof(_FILEPTR)));
    return at;
  }
  // Overwrites bytes written earlier and then returns to the old position, so that the next write
  // appends instead of running over what follows.
  void RewriteAt(uint64_t at, const void* data, size_t bytes) {
    const uint64_t end = m_file->GetPosition();
    m_file->Seek(static_cast<int64_t>(at), CFile::begin);
    if (bytes) m_file->Write(data, static_cast<unsigned>(bytes));
    m_file->Seek(static_cast<int64_t>(end), CFile::begin);
  }
  // Must be called directly after the member's last byte. A member begun at 500 and ended at 620
  // gets length 120 and start 500; the kind code takes the first field.
  _FILEPTR Member(int kind, int64_t start) const { return _FILEPTR{kind, 0, Pos() - start, start}; }
  // Gives 0 so that a member writer can return it directly, which ends WriteMembers and then the
  // whole write. A code of 0 may be passed; KvtPrjWrite puts a general write error in its place.
  int Fail(const char16_t* what, int index, const std::u16string& title, int code) {
    HxLogPrint(u"KvtMgr::_Write(%s) [%d] %s %u", what, index, title.c_str(), static_cast<unsigned>(code));
    SetError(m_error, code);
    return 0;
  }

  // A member kept in a file of its own: saved there when modified (a failed
  // save is logged and the write goes on), then its reference; kind 2.
  int WriteReference(const char16_t* what, int index, KvtBase& doc, const std::u16string& path) {
    WriteFileString(m_file, SaveForReference(what, index, doc, path), 0);
    return 2;
  }
  // `relative`: the reference takes the project's relative form (the shape
  // sets are stored by their aliased paths only).
  std::u16string SaveForReference(const char16_t* what, int index, KvtBase& doc, const std::u16string& path,
                                  bool relative = true) {
    if (doc.IsModified()) {
      // The error stays local: a failed save of the member's own file must not show up as a
      // failure of the project write.
      int error = 0;
      if (!doc.Save(path, &error, nullptr))
        HxLogPrint(u"KvtMgr::Save(%s) [%d] %s %s failed[%d]", what, index, doc.GetTitle().c_str(), path.c_str(), error);
    }
    return KvtPrjStoredReference(m_mgr, path, true, relative);
  }

  // The member table of `n` members at the position: writeOne(i) writes
  // member i and gives its kind code, or 0 to end the write.
  template <class Fn>
  int WriteMembers(int entry, int n, Fn&& writeOne) {
    // Begin must have run for the entry, as End is called here. The table goes out as zeros first
    // because the lengths are unknown until the members are written: for 3 members the file holds
    // 3 table entries, then the members, and the table is filled in last. Member starts are
    // relative to the block, not to the section. When a member fails, the table stays zeroed and
    // the entry gets no length.
    std::vector<_FILEPTR> table(static_cast<size_t>(n));
    const uint64_t tableAt = ReserveTable(n);
    for (int i = 0; i < n; ++i) {
      const int64_t start = Pos();
      const int kind = writeOne(i);
      if (!kind) return 0;
      table[static_cast<size_t>(i)] = Member(kind, start);
    }
    RewriteAt(tableAt, table.data(), table.size() * sizeof(_FILEPTR));
    End(entry);
    return 1;
  }
  int WriteSection(int entry);
  int WriteLayers();
  int WriteRenderParams();
  int WriteDispModes();
  int WritePictures();
  int WritePrintInfos();
  int WriteDbs();
  int WriteAreaMap();
  int WriteQShape();
  int WriteShapeSection(int entry, const std::u16string& reference, HxMemFile& data);
  int WriteTin();
  int WriteHMesh();
  int WriteEShape();
  int WriteDbs2();
  // The layers of one kind, each member its KML; no entry without layers.
  template <class T>
  int WriteDrawingLayers(int entry, int n, T* (KvtMgr::*get)(unsigned, int) const) {
    if (n < 1) return 1;
    Begin(entry, n);
    return WriteMembers(entry, n, [&](int i) {
      if (m_progress) m_progress->Step(i, n);
      (m_mgr.*get)(static_cast<unsigned>(i), 1)->WriteToStream(m_file, nullptr, nullptr);
      return 1;
    });
  }
  int WriteBkProjects();
  template <class T>
  void WriteTree(int entry, KvtFolder<T>* root) {
    // The count of 2 goes with the two parts written here, the tree and then the folder objects.
    // WriteBkProjects writes a tree alone and counts 1.
    Begin(entry, 2);
    root->WriteTree(m_file);
    root->WriteFolderObjects(m_file);
    End(entry);
  }

  KvtMgr& m_mgr;
  CFile* m_file;
  // May be null; it is written through SetError, which checks for that.
  int* m_error;
  HxProgress* m_progress;
  uint32_t m_mask;
  bool m_stub;
  // File position of the block's first byte, ahead of the object file header; section and member
  // offsets count from here.
  uint64_t m_base;
  // Starts zeroed and is filled in by the sections as they are written. An entry that no section
  // touches stays zero, which is how a section without content appears in the file.
  _MGRHEADER m_head{};
};

// The entries a stub carries besides its title and network source.
bool IsStubLocalEntry(int entry) {
  switch (entry) {
    case kPrjDispModes: case kPrjThumbnail: case kPrjBlobs: case kPrjNamedBlobs: case kPrjQShape:
    case kPrjBookMarks: case kPrjEShape:
      return true;
    default:
      return false;
  }
}

// Writes the block from front to back and returns once to fill in the project header. The object
// header comes first, then the placeholder, the title and the sections in the order of
// KvtPrjSectionOrder.
int PrjWriter::Run() {
  ObjectFileHeader block(kObjectKindMgr);
  const std::u16string password = m_mgr.GetPassword();
  block.SetPassword(password.c_str());
  if (t_pinnedTime) block.PinWriteTime(*t_pinnedTime);
  block.Write(m_file);
  // The project header lies behind the object header, while offsets count from m_base before both,
  // so this position is kept apart for the rewrite.
  const uint64_t headAt = m_file->GetPosition();
  m_head.nSize = sizeof m_head;
  m_head.nVersion = kMgrVersion;
  // A stub carries only the mode here; its lock mode, defer flags and path flag stay 0.
  if (m_stub) {
    m_head.nMode = kPrjModeNetLinked;
  } else {
    m_head.nLockMode = m_mgr.GetLockModeValue();
    m_head.bDeferHiddenLayers = static_cast<uint8_t>(m_mgr.GetDeferLayerLoad());
    m_head.bDeferHiddenDbs = static_cast<uint8_t>(m_mgr.GetDeferDbLoad());
    m_head.bRelativePath = static_cast<uint8_t>(m_mgr.GetRelativePaths());
  }
  // At this point the section entries are still zero. The placeholder holds the header's space so
  // that the sections can follow it.
  const _MGRHEADER placeholder = m_head;
  m_file->Write(&placeholder, sizeof placeholder);
  // For a stub the network source goes ahead of the title. The loop below does not write it again,
  // since it is not among the stub's local entries.
  if (m_stub) WriteSection(kPrjNet);
  // The title is written whatever the mask says, and the loop skips its entry for that reason.
  WriteFilePtrString(m_file, &m_head.fp[kPrjTitle], m_mgr.GetTitle(), m_base, 0);
  for (const KvtPrjSectionInfo& section : KvtPrjSectionOrder()) {
    if (section.nEntry == kPrjTitle || !Has(section.nMask)) continue;
    // Stricter than Has: a stub needs a set mask bit, so a section whose mask is 0 passes the test
    // above but is dropped here.
    if (m_stub && !(IsStubLocalEntry(section.nEntry) && (m_mask & section.nMask))) continue;
    if (section.nEntry == kPrjOverlays) {
      KvtPrjWriteOverlays(m_mgr, m_file, m_base, m_head);
      continue;
    }
    // Handled ahead of the test for kept sections, because the slot set must also be written when
    // no bytes are kept for it.
    if (section.nEntry == kPrjWaLine) {
      if (!KvtPrjWriteWaLine(m_mgr, m_file, m_base, m_head)) return 0;
      continue;
    }
    if (section.bKept) {
      KvtPrjWriteKept(m_file, m_base, m_head, section.nEntry, m_mgr.PrjStore());
      continue;
    }
    // Stopping here leaves the placeholder in the file with its empty entries, as the header is
    // rewritten only after the last section.
    if (!WriteSection(section.nEntry)) return 0;
  }
  RewriteAt(headAt, &m_head, sizeof m_head);
  // Reached only when no section has stopped the write, so a project whose write broke off stays
  // modified.
  m_mgr.SetModified(0);
  return 1;
}

// Writes the section of one entry. A section with nothing to store mostly returns 1 with its entry
// left at zero; 0 is kept for failures, because it makes Run stop. Entries without a case here
// also give 1.
int PrjWriter::WriteSection(int entry) {
  KvtPrjStore& store = m_mgr.PrjStore();
  switch (entry) {
    case kPrjLayers: return WriteLayers();
    case kPrjLayerTree:
      WriteTree(kPrjLayerTree, m_mgr.GetLayerFolder());
      return 1;
    case kPrjRenderParams: return WriteRenderParams();
    case kPrjRenderParamsTree:
      WriteTree(kPrjRenderParamsTree, m_mgr.GetRenderParamsFolder());
      return 1;
    case kPrjDispModes: return WriteDispModes();
    case kPrjPictures: return WritePictures();
    case kPrjPictureTree:
      // Folders alone are enough to write the tree, so an empty folder survives even in a project
      // without pictures.
      if (m_mgr.GetPictureCount() > 0 || m_mgr.GetPictureFolder()->GetFolderCount(1) > 0) {
        // The folders and their pictures, written now, are no longer modified.
        m_mgr.GetPictureFolder()->SetModified(0, 1, 9999);
        WriteTree(kPrjPictureTree, m_mgr.GetPictureFolder());
        m_mgr.GetPictureFolder()->SetModified(0, 0, 9999);
      }
      return 1;
    case kPrjPrintInfos: return WritePrintInfos();
    case kPrjPrintInfoTree:
      if (m_mgr.GetPrintInfoCount() > 0 || m_mgr.GetPrintInfoFolder()->GetFolderCount(1) > 0) {
        WriteTree(kPrjPrintInfoTree, m_mgr.GetPrintInfoFolder());
        m_mgr.GetPrintInfoFolder()->SetModified(0, 0, 9999);
      }
      return 1;
    case kPrjPalette:
      Begin(entry, 1);
      m_mgr.GetRenderParams()->WriteBinary(m_file, nullptr, nullptr);
      End(entry);
      return 1;
    case kPrjSysEnv:
      Begin(entry, 1);
      m_mgr.GetSysEnv()->Write(m_file);
      End(entry);
      return 1;
    case kPrjDbs: return WriteDbs();
    case kPrjDbTree:
      WriteTree(kPrjDbTree, m_mgr.GetDbFolder());
      return 1;
    case kPrjMemo:
      WriteFilePtrString(m_file, &m_head.fp[entry], store.m_strMemo, m_base, 0);
      return 1;
    case kPrjAliases: {
      const std::vector<std::u16string>& pairs = m_mgr.GetSavePathMap();
      // The list is flat, two strings to a pair, and the entry counts pairs: 6 strings give a
      // count of 3. The loop runs to 2 * n, so an odd last string would not be written.
      const int n = static_cast<int>(pairs.size() / 2);
      if (n < 1) return 1;
      Begin(entry, n);
      for (int i = 0; i < 2 * n; ++i) WriteFileString(m_file, pairs[static_cast<size_t>(i)], 0);
      End(entry);
      return 1;
    }
    case kPrjScript:
      Begin(entry, 1);
      m_mgr.Script().WriteScriptSection(m_file);
      End(entry);
      return 1;
    case kPrjAreaMap: return WriteAreaMap();
    case kPrjTin: return WriteTin();
    case kPrjHMesh: return WriteHMesh();
    case kPrjWai: return KvtPrjWriteWai(m_mgr, m_file, m_base, m_head);
    case kPrjQShape: {
      // Bytes that did not read as a set go back as they came.
      if (KvtPrjWriteKept(m_file, m_base, m_head, kPrjQShape, store)) return 1;
      return WriteQShape();
    }
    case kPrjEShape: return WriteEShape();
    // The section writer fills the header entry through the pointer, and the comma expression then
    // gives Run the 1 it needs to go on. The string map and access sections work the same way.
    case kPrjBlobs: return (m_mgr.ValueStores().Blobs().WriteBlobSection(m_file, &m_head.fp[entry], m_base), 1);
    case kPrjNamedBlobs:
      return (m_mgr.ValueStores().NamedBlobs().WriteNamedBlobSection(m_file, &m_head.fp[entry], m_base), 1);
    case kPrjKeyList:
      if (m_mgr.KeyList().GetCount() > 0) m_mgr.KeyList().WriteKeyListSection(m_file, &m_head.fp[entry], m_base);
      return 1;
    case kPrjStringMap:
      return (m_mgr.ValueStores().Strings().WriteStringMapSection(m_file, &m_head.fp[entry], m_base), 1);
    case kPrjXmlObject:
      if (m_mgr.GetXmlObject()) m_mgr.XmlStore().WriteXmlObjectSection(m_file, &m_head.fp[entry], m_base);
      return 1;
    case kPrjLink: {
      // A second link record, when set, is written in place of the first.
      GLLinkBase* link = m_mgr.GetLinkRecord2() ? m_mgr.GetLinkRecord2() : store.m_pLink.get();
      if (!link) return 1;
      Begin(entry, 1);
      link->Write(m_file);
      End(entry);
      return 1;
    }
    case kPrjDbs2: return WriteDbs2();
    case kPrjBkProjects: return WriteBkProjects();
    // Run calls this case directly for a stub; in a full write it comes up in the section order.
    case kPrjNet:
      if (store.m_pNet) WriteFilePtrObject(m_file, &m_head.fp[entry], store.m_pNet.get(), m_base, 0);
      return 1;
    case kPrjBookMarks:
      if (KvtBookMarkList* marks = m_mgr.GetBookMarkList(); marks->GetCount(1) > 0)
        marks->Write(m_file, &m_head.fp[entry], m_base);
      return 1;
    case kPrjAccess: return (KvtWriteAccessSection(m_mgr, m_file, &m_head.fp[entry], m_base), 1);
    case kPrjCjShapes: return WriteDrawingLayers(entry, m_mgr.GetCJShapeCount(), &KvtMgr::GetCJShape);
    case kPrjDkShapes: return WriteDrawingLayers(entry, m_mgr.GetDKShapeCount(), &KvtMgr::GetDKShape);
    case kPrjWms: {
      auto& clients = m_mgr.GetWmsClients();
      const int n = static_cast<int>(clients.size());
      if (n < 1) return 1;
      Begin(entry, n);
      // What the client's Write returns becomes the member's kind code, so a 0 from it ends the
      // project write. The tile clients below follow the same rule.
      return WriteMembers(entry, n, [&](int i) { return clients[static_cast<size_t>(i)]->Write(m_file); });
    }
    case kPrjWmts: {
      auto& clients = m_mgr.GetWmtsClients();
      const int n = static_cast<int>(clients.size());
      if (n < 1) return 1;
      Begin(entry, n);
      return WriteMembers(entry, n, [&](int i) { return clients[static_cast<size_t>(i)]->Write(m_file); });
    }
    case kPrjCjbk:
      if (KvtCJBK* cjbk = m_mgr.GetCJBK()) {
        Begin(entry, 1);
        // No error code is set here; KvtPrjWrite supplies the general one when it sees the 0.
        if (!cjbk->WriteBinary(m_file, nullptr, nullptr)) return 0;
        End(entry);
      }
      return 1;
    default: return 1;
  }
}

// The section head sits between the section's offset and the member table, so the table starts one
// _ITEMHEAD after the offset. Each member is an item head followed by either the layer's path or
// its whole data.
int PrjWriter::WriteLayers() {
  KvtFolder<KvtLayer>* root = m_mgr.GetLayerFolder();
  std::vector<KvtLayer*> layers;
  const int n = root->CollectAll(layers);
  Begin(kPrjLayers, n);
  _ITEMHEAD section{};
  section.nSize = sizeof section;
  // An index, so it depends on the layers being stored in a matching order; they go out in the
  // order CollectAll gives them.
  section.v[kItemBaseLayer] = m_mgr.GetBaseLayerIndex();
  section.v[kItemCount] = n;
  WriteHead(section);
  return WriteMembers(kPrjLayers, n, [&](int i) {
    KvtLayer* layer = layers[static_cast<size_t>(i)];
    if (m_progress) m_progress->Step(i, n);
    _ITEMHEAD head{};
    head.nSize = sizeof head;
    head.v[kItemLayerVisible] = layer->IsVisible();
    head.v[kItemLayerLockFlags] = layer->GetLockFlags();
    head.v[kItemLayerStoredValue] = layer->GetStoredValue();
    const std::u16string path = layer->GetPathName();
    if (!path.empty()) {
      // Only the reference is written. Unlike the render parameter sets, a modified layer is not
      // saved to its own file at this point.
      const std::u16string stored = KvtPrjStoredReference(m_mgr, path, true, true);
      head.v[kItemLayerLockMode] = layer->GetLockMode(1);
      // Counts UTF-16 units, not bytes: a path of 12 basic characters gives 12. The head must be
      // complete before it is written, which is why the reference is built first. For an embedded
      // layer this field stays 0, and that tells the two forms apart.
      head.v[kItemLayerPathLen] = static_cast<int32_t>(stored.size());
      WriteHead(head);
      WriteFileString(m_file, stored, 0);
    } else {
      WriteHead(head);
      int error = 0;
      if (!layer->WriteBinary(m_file, &error, m_progress)) return Fail(u"KvtLayer", i, layer->GetTitle(), error);
    }
    return 1;
  });
}

// The kind code tells the two forms apart: 1 for a set embedded in the project, 2 for a reference
// to its own file.
int PrjWriter::WriteRenderParams() {
  std::vector<RenderParams*> sets;
  const int n = m_mgr.GetRenderParamsFolder()->CollectAll(sets);
  Begin(kPrjRenderParams, n);
  return WriteMembers(kPrjRenderParams, n, [&](int i) {
    RenderParams* set = sets[static_cast<size_t>(i)];
    const std::u16string path = set->GetPathName();
    if (path.empty()) {
      int error = 0;
      return set->WriteBinary(m_file, &error, nullptr) ? 1 : Fail(u"RenderParams", i, set->GetTitle(), error);
    }
    return WriteReference(u"RenderParams", i, *set, path);
  });
}

int PrjWriter::WriteDispModes() {
  std::vector<KvtDispMode*> modes;
  m_mgr.GetDispModeFolder()->CollectAll(modes);
  // The current mode is stored as member 0 and the folder's modes follow, each one place later.
  // Three modes in the folder give 4 members, and member 3 is modes[2].
  const int n = static_cast<int>(modes.size()) + 1;
  Begin(kPrjDispModes, n);
  const int ok = WriteMembers(kPrjDispModes, n, [&](int i) {
    KvtDispMode* mode = i == 0 ? m_mgr.GetDispMode() : modes[static_cast<size_t>(i - 1)];
    // A stub carries its display modes whole: it is read where their files are not.
    const std::u16string path = i == 0 || m_stub ? std::u16string() : mode->GetPathName();
    if (path.empty()) {
      int error = 0;
      if (mode->WriteBinary(m_file, &error, nullptr)) return 1;
      // WriteBinary may fail without giving a code; the general one keeps the log line and the
      // caller's error from showing 0.
      return Fail(u"KvtDispMode", i, mode->GetTitle(), error ? error : kPrjErrWrite);
    }
    return WriteReference(u"KvtDispMode", i, *mode, path);
  });
  if (!ok) return 0;
  // Cleared only after every mode has gone out, so a failed write leaves the modified flags as
  // they were.
  m_mgr.GetDispModeFolder()->SetModified(0, 0, 9999);
  m_mgr.GetDispMode()->SetModified(FALSE);
  return 1;
}

int PrjWriter::WritePictures() {
  std::vector<KvtPicture*> pictures;
  const int n = m_mgr.GetPictureFolder()->CollectAll(pictures);
  // A project without pictures writes no picture section.
  if (n < 1) return 1;
  Begin(kPrjPictures, n);
  const std::u16string base = m_mgr.GetLastIoPath();
  return WriteMembers(kPrjPictures, n, [&](int i) {
    KvtPicture* picture = pictures[static_cast<size_t>(i)];
    // The picture's path is changed for the time of the write, so that the stored form follows the
    // project's setting for relative paths. Without a project path there is no base to work from,
    // and the path is stored as it stands.
    const std::u16string before = picture->GetPathNameRaw();
    if (!before.empty() && !base.empty()) {
      if (m_mgr.GetRelativePaths()) picture->MakePathRelative(base);
      else picture->MakePathAbsolute(base);
    }
    int error = 0;
    const int ok = picture->WriteBinary(m_file, &error, nullptr);
    // Put back before the result is looked at, so that a failed write does not leave a relative
    // path in the loaded picture. A path made absolute is not put back.
    if (!before.empty() && !base.empty() && m_mgr.GetRelativePaths()) picture->SetPathName(before);
    if (!ok) {
      // This line prints its code signed.
      const int code = error ? error : kPrjErrWrite;
      HxLogPrint(u"KvtMgr::_Write(KvtPicture) [%d] %s %d", i, picture->GetTitle().c_str(), code);
      SetError(m_error, code);
      return 0;
    }
    // Pictures carry kind 2 although their data is written in place, where display modes and
    // render parameter sets use 1.
    return 2;
  });
}

// Laid out like the display modes: the current layout is member 0 and the folder's layouts follow
// from 1. With 2 layouts in the folder the section has 3 members.
int PrjWriter::WritePrintInfos() {
  std::vector<KvtPrintInfo*> layouts;
  m_mgr.GetPrintInfoFolder()->CollectAll(layouts);
  KvtPrintInfo* current = m_mgr.GetCurrentPrintInfo();
  // Nothing to keep: no layouts and a current one that was never set up.
  if (layouts.empty() && !current->GetCurType() && !current->GetPrintView() && !current->IsReady(0)) return 1;
  const int n = static_cast<int>(layouts.size()) + 1;
  Begin(kPrjPrintInfos, n);
  const int ok = WriteMembers(kPrjPrintInfos, n, [&](int i) {
    KvtPrintInfo* layout = i == 0 ? current : layouts[static_cast<size_t>(i - 1)];
    layout->WriteBinary(m_file, nullptr, nullptr);
    return 1;
  });
  current->SetModified(FALSE);
  return ok;
}

// A member is the item head, the ViewInfo bytes if there are any, and then the reference or the
// whole table. The head carries both lengths because nothing else separates the parts: a 40-byte
// ViewInfo and a 10-unit path are stored as 40 and 10.
int PrjWriter::WriteDbs() {
  std::vector<KvtDb*> tables;
  const int n = m_mgr.GetDbFolder()->CollectAll(tables);
  Begin(kPrjDbs, n);
  return WriteMembers(kPrjDbs, n, [&](int i) {
    KvtDb* db = tables[static_cast<size_t>(i)];
    if (m_progress) m_progress->Step(i, n);
    _ITEMHEAD head{};
    head.nSize = sizeof head;
    head.v[kItemDbVisible] = db->IsVisible();
    head.v[kItemDbLockFlags] = db->GetLockFlags();
    // The blob may be missing; its length is then 0 and no bytes follow the head.
    const HxMemFile* view = db->GetNamedBlob(u"ViewInfo");
    const uint64_t viewBytes = view ? view->GetLength() : 0;
    head.v[kItemDbViewInfoLen] = static_cast<int32_t>(viewBytes);
    const std::u16string path = db->GetPathName();
    std::u16string stored;
    if (!path.empty()) {
      stored = KvtPrjStoredReference(m_mgr, path, true, true);
      // Set only for a table with a file of its own; an embedded one leaves lock mode and path
      // length at 0.
      head.v[kItemDbLockMode] = db->GetLockMode(1);
      head.v[kItemDbPathLen] = static_cast<int32_t>(stored.size());
    }
    WriteHead(head);
    if (viewBytes) m_file->Write(view->GetBufferPtr(), static_cast<unsigned>(viewBytes));
    if (!path.empty()) {
      WriteFileString(m_file, stored, 0);
    } else {
      int error = 0;
      if (!db->WriteBinary(m_file, &error, m_progress)) return Fail(u"KvtDb", i, db->GetTitle(), error);
    }
    return 1;
  });
}

int PrjWriter::WriteAreaMap() {
  KvtMgr* area = m_mgr.GetLinkedProject();
  // Without a linked project, or at the depth limit, the entry stays zero and the write goes on.
  if (!area || t_areaMapWrites >= kMaxAreaMapDepth) return 1;
  Begin(kPrjAreaMap, 1);
  _ITEMHEAD head{};
  head.nSize = sizeof head;
  // This path is stored as it is, without the conversion that KvtPrjStoredReference does for
  // layers and tables.
  const std::u16string path = area->GetPathName();
  head.v[kItemPathLen] = static_cast<int32_t>(path.size());
  WriteHead(head);
  if (path.empty()) {
    ++t_areaMapWrites;
    // The nested writer takes its own base at the current position, so offsets inside the linked
    // project count from its own block. The mask of -1 has every bit set, whatever mask the outer
    // write uses. Both writes share the error pointer, so a code from inside reaches the outer
    // caller.
    const int ok = KvtPrjWrite(*area, m_file, m_error, nullptr, -1);
    // Lowered before the result is tested, so a failed nested write also leaves the counter right.
    --t_areaMapWrites;
    if (!ok) return 0;
  } else {
    WriteFileString(m_file, path, 0);
  }
  End(kPrjAreaMap);
  return 1;
}

// The section holds the item head, 12 status bytes and then the reference or the TIN itself. Kept
// bytes are used only while the project has no TIN, so a loaded one takes their place.
int PrjWriter::WriteTin() {
  KvtTin* tin = m_mgr.GetTin();
  if (!tin) {
    // A TIN this build could not read goes back as it was stored.
    KvtPrjWriteKept(m_file, m_base, m_head, kPrjTin, m_mgr.PrjStore());
    return 1;
  }
  Begin(kPrjTin, 1);
  const std::u16string path = tin->GetPathName();
  // Must come before the head, which stores the length of the reference.
  const std::u16string reference = path.empty() ? std::u16string() : SaveForReference(u"KvtTin", 0, *tin, path);
  _ITEMHEAD head{};
  head.nSize = sizeof head;
  head.v[kItemPathLen] = static_cast<int32_t>(reference.size());
  WriteHead(head);
  // Present in both forms, so GetTinStatus must point to at least 12 readable bytes.
  m_file->Write(m_mgr.GetTinStatus(), 12);
  if (reference.empty()) {
    int error = 0;
    if (!tin->WriteBinary(m_file, &error, nullptr)) {
      HxLogPrint(u"KvtMgr::_Write(Tin) %d", error);
      SetError(m_error, error);
      return 0;
    }
  } else {
    WriteFileString(m_file, reference, 0);
  }
  End(kPrjTin);
  return 1;
}

// Same layout as the TIN section, with the 12 bytes of the scale control in place of the status.
int PrjWriter::WriteHMesh() {
  KvtHMeshMgr* mesh = m_mgr.GetHMeshMgr();
  if (!mesh) {
    // An elevation project this build could not read goes back as it was stored.
    KvtPrjWriteKept(m_file, m_base, m_head, kPrjHMesh, m_mgr.PrjStore());
    return 1;
  }
  Begin(kPrjHMesh, 1);
  const std::u16string path = mesh->GetPathName();
  const std::u16string reference =
      path.empty() ? std::u16string() : SaveForReference(u"KvtHMeshMgr", 0, *mesh, path);
  _ITEMHEAD head{};
  head.nSize = sizeof head;
  head.v[kItemPathLen] = static_cast<int32_t>(reference.size());
  WriteHead(head);
  m_file->Write(m_mgr.GetHMeshScaleCtrl(), 12);
  // The form is chosen by the reference, not the path, so that it agrees with the length in the
  // head: 0 there means the data follows.
  if (reference.empty()) {
    int error = 0;
    if (!mesh->WriteBinaryEx(m_file, &error, nullptr, 0)) {
      HxLogPrint(u"KvtMgr::_Write(HMeshMg) %u", static_cast<unsigned>(error));
      SetError(m_error, error);
      return 0;
    }
  } else {
    WriteFileString(m_file, reference, 0);
  }
  End(kPrjHMesh);
  return 1;
}

// The quick-shape set: the item head, then the reference of a set kept in a
// file of its own, or the set's image followed by two zero bytes (nDataLen
// counts them).
int PrjWriter::WriteQShape() {
  KvtQShape* shapes = m_mgr.GetQShape();
  if (!shapes || !shapes->HasContent()) return 1;
  const std::u16string path = shapes->GetPathName();
  // A modified set is saved to its own file here. The last argument keeps the reference from
  // taking the project's relative form.
  const std::u16string reference =
      path.empty() ? std::u16string() : SaveForReference(u"KvtQShape", 0, *shapes, path, false);
  HxMemFile image;
  if (reference.empty()) {
    shapes->WriteBinary(&image, nullptr, nullptr);
    const uint8_t end[2] = {0, 0};
    image.Write(end, sizeof end);
    // The head stores the length as a signed 32-bit number, so 2147483647 bytes is the most it can
    // state. The test runs before the section is opened, so a failure leaves the entry untouched.
    if (image.GetLength() > 0x7FFFFFFFu) return Fail(u"KvtQShape", 0, shapes->GetTitle(), KvtErrCreate);
  }
  return WriteShapeSection(kPrjQShape, reference, image);
}

// A set with shapes wins over kept bytes, the reverse of the quick shapes, where kept bytes go
// first. An embedded set is written to memory and compressed, because the head needs the packed
// length before the data goes out.
int PrjWriter::WriteEShape() {
  KvtEShape* shapes = m_mgr.GetEShape();
  if (!shapes || shapes->IsEmpty()) {
    // Shapes this build could not read go back as they were stored.
    KvtPrjWriteKept(m_file, m_base, m_head, kPrjEShape, m_mgr.PrjStore());
    return 1;
  }
  const std::u16string path = shapes->GetPathName();
  const std::u16string reference =
      path.empty() ? std::u16string() : SaveForReference(u"KvtEShape", 0, *shapes, path, false);
  HxMemFile packed;
  if (reference.empty()) {
    HxMemFile text;
    int error = 0;
    shapes->WriteBinary(&text, &error, m_progress);
    // Writing leaves the position at the end of the text; the compressor has to start from the
    // beginning.
    text.SeekToBegin();
    int result = 0;
    HxCompressFile(&packed, &text, nullptr, &result);
    if (result != 0 || packed.GetLength() > 0x7FFFFFFFu) return Fail(u"KvtEShape", 0, shapes->GetTitle(), KvtErrCreate);
  }
  return WriteShapeSection(kPrjEShape, reference, packed);
}

// A shape set's section: the item head {nPathLen, nDataLen}, then the
// reference, or (no reference) the set's data.
int PrjWriter::WriteShapeSection(int entry, const std::u16string& reference, HxMemFile& data) {
  // Just one of the two lengths is used: a reference of 20 units gives {20, 0}, and 512 bytes of
  // data without a reference give {0, 512}. With a reference, `data` is ignored.
  Begin(entry, 1);
  _ITEMHEAD head{};
  head.nSize = sizeof head;
  head.v[kItemPathLen] = static_cast<int32_t>(reference.size());
  head.v[kItemDataLen] = reference.empty() ? static_cast<int32_t>(data.GetLength()) : 0;
  WriteHead(head);
  if (!reference.empty()) WriteFileString(m_file, reference, 0);
  else if (data.GetLength()) m_file->Write(data.GetBufferPtr(), static_cast<unsigned>(data.GetLength()));
  End(entry);
  return 1;
}

// The members are bare path strings, with no item head and no embedded form.
int PrjWriter::WriteDbs2() {
  std::vector<KvtDb*> tables;
  const int n = m_mgr.GetDbFolder2()->CollectAll(tables);
  if (n < 1) return 1;
  Begin(kPrjDbs2, n);
  return WriteMembers(kPrjDbs2, n, [&](int i) {
    WriteFileString(m_file, tables[static_cast<size_t>(i)]->GetPathName(), 0);
    return 1;
  });
}

// Loaded background projects take the place of the kept sections; these are written back only when
// the folder holds no project at all.
int PrjWriter::WriteBkProjects() {
  KvtFolder<KvtMgr>* root = m_mgr.GetSubProjectFolder();
  std::vector<KvtMgr*> projects;
  const int n = root->CollectAll(projects);
  if (n < 1) {
    // A nested project's own background projects, kept as they were read.
    KvtPrjWriteKept(m_file, m_base, m_head, kPrjBkProjects, m_mgr.PrjStore());
    KvtPrjWriteKept(m_file, m_base, m_head, kPrjBkProjectTree, m_mgr.PrjStore());
    return 1;
  }
  Begin(kPrjBkProjects, n);
  WriteMembers(kPrjBkProjects, n, [&](int i) { return KvtPrjWriteBkProject(m_mgr, m_file, projects[static_cast<size_t>(i)]); });
  // With no sub-folders the tree entry stays zero, and the member list alone describes the
  // projects.
  if (root->GetFolderCount(0) > 0) {
    // The shape of the tree, so that sub-folders come back.
    Begin(kPrjBkProjectTree, 1);
    root->WriteTree(m_file);
    End(kPrjBkProjectTree);
  }
  root->SetModified(0, 0, 9999);
  return 1;
}

}  // namespace

// Holds for the calling thread until the next call; an empty value leaves the time to the object
// header again.
void KvtPrjPinWriteTime(std::optional<int64_t> seconds) { t_pinnedTime = seconds; }

// Needs a file and network parameters, or it gives 0 and writes nothing. It neither clears the
// error code first nor catches a CFileException, so callers must do both themselves.
int KvtPrjWriteStub(KvtMgr& mgr, CFile* file, int* error, HxProgress* progress, uint32_t mask) {
  if (!file || !mgr.GetNetConnectParams(0)) return 0;
  return PrjWriter(mgr, file, error, progress, mask, true).Run();
}

// Writes one whole project block at the file's position and calls itself through WriteAreaMap for
// a linked project. The error is cleared first, so after a failure a code of 0 can only mean that
// none was given. A CFileException from any depth of the write ends here as a failed write.
int KvtPrjWrite(KvtMgr& project, CFile* file, int* error, HxProgress* progress, int mask) {
  SetError(error, 0);
  if (!file) return 0;
  try {
    // The cast keeps the bits: -1 becomes 0xFFFFFFFF, which selects every section.
    const int written = PrjWriter(project, file, error, progress, static_cast<uint32_t>(mask)).Run();
    // A stop with no member code (the image catalogue, line store, background
    // map service or a client could not be written) is a write failure.
    if (!written && error && !*error) *error = kPrjErrWrite;
    return written;
  } catch (const CFileException&) {
    SetError(error, kPrjErrWrite);
    return 0;
  }
}
