// The current binary image of an elevation project (object header of kind 5,
// the 656-byte record with its sixteen block entries, the mesh table, then
// the blocks), its XML form and duplication through a temporary file.
//
// Nothing read is trusted: the mesh count is bounded by the bytes that
// follow, every block must lie inside the file, slot indexes outside 0..255
// end their block, and network mesh paths must stay inside the project's
// folder or the search folders.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "doc/KvtBaseParser.h"
#include "doc/ObjectFileHeader.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHWMesh.h"
#include "util/HxFileBase.h"
#include "util/HxFileSearch.h"
#include "util/HxLog.h"
#include "util/HxPath.h"
#include "util/HxPathOs.h"
#include "util/HxProgress.h"
#include "util/HxTempCopy.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// The entries run to the end of the record: 656 - 272 leaves 384 bytes, 24 for each of the
// sixteen, so entry 5 starts at byte 392.
constexpr int kEntries = 272;  // the sixteen block entries of the record
enum : int { kTitle = 0, kColorMaps = 2, kParams = 3, kCoord = 4, kMerged = 5, kNetMeshes = 6 };

// Callers may pass null when they don't want the code, as DupVia does.
void SetMgrError(int* error, int code) {
  if (error) *error = code;
}

// Copies the entry out with memcpy, because a byte array gives no alignment guarantee for the
// wider fields. The index isn't checked; callers pass the constants above.
_FILEPTR RecordEntry(const uint8_t* record, int i) {
  _FILEPTR e;
  std::memcpy(&e, record + kEntries + i * sizeof(_FILEPTR), sizeof e);
  return e;
}

void RecordPutEntry(uint8_t* record, int i, const _FILEPTR& e) {
  std::memcpy(record + kEntries + i * sizeof(_FILEPTR), &e, sizeof e);
}

template <class T>
T RecordTake(const uint8_t* record, int offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

template <class T>
void RecordPut(uint8_t* record, int offset, const T& value) {
  std::memcpy(record + offset, &value, sizeof value);
}

// Compares text only, so both arguments must already be full paths. Slashes of either kind match
// each other and ASCII case is ignored. An empty folder contains nothing, and the folder itself
// doesn't count as lying inside.
bool StartsWithFolder(const std::u16string& path, std::u16string folder) {
  if (folder.empty()) return false;
  // The closing slash stops a folder named maps from matching a sibling such as maps2/a.
  if (folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
  if (path.size() <= folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i) {
    char16_t a = path[i], b = folder[i];
    if (a == u'\\') a = u'/';
    if (b == u'\\') b = u'/';
    if (a != b && HxToLowerAscii(a) != HxToLowerAscii(b)) return false;
  }
  return true;
}

// Keeps the trailing slash, so data/maps/a.bin gives data/maps/; a bare file name gives an empty
// string, which StartsWithFolder refuses.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

}  // namespace

// Takes the plain settings out of a raw record. Without current, the alpha mode is left as it was,
// because bytes 24 and 25 are not looked at.
void KvtHMeshMgr::ReadRecordSettings(const uint8_t* record, bool current) {
  m_bCompress = RecordTake<int32_t>(record, 8);
  // Byte 13 marks the display byte as filled in; with any value but 1 the present display setting
  // stays.
  if (record[13] == 1) m_bDisplay = record[12];
  m_nTransparent = record[14];
  m_nAlpha = RecordTake<int32_t>(record, 16);
  m_crTransparent = RecordTake<uint32_t>(record, 20);
  if (!current) return;
  m_nAlphaMode = record[24];
  // A zero in byte 25 means the mode byte was not filled in, so a positive alpha selects mode 1
  // whatever byte 24 holds.
  if (record[25] == 0 && m_nAlpha > 0) m_nAlphaMode = 1;
}

// Turns a stored path into a full one, or into an empty string when it may not be opened. The
// project's own folder is tried first, then each search folder.
std::u16string KvtHMeshMgr::ResolveNetMeshPath(const std::u16string& stored, const std::u16string& from) const {
  if (stored.empty() || HxUrlScheme(stored.c_str()) != 1) return {};
  const std::u16string found = HxSearchFile(stored.c_str(), from.empty() ? nullptr : from.c_str());
  // The scheme is tested again because the search may return a different string from the stored
  // one.
  if (found.empty() || HxUrlScheme(found.c_str()) != 1) return {};
  // The folder test compares characters, so it has to run on the full form of the path.
  const std::u16string full = HxFullPathName(found);
  if (!from.empty() && StartsWithFolder(full, HxFullPathName(FolderOf(from)))) return full;
  CStringArray folders;
  HxGetSearchFolders(folders);
  for (int i = 0; i < folders.GetSize(); ++i)
    if (StartsWithFolder(full, HxFullPathName(folders[i]))) return full;
  return {};
}

// ---- writing ----------------------------------------------------------------------------

BOOL KvtHMeshMgr::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  return WriteBinaryEx(file, error, progress, 0);
}

// Works in two passes: an unfinished record and mesh table reserve their space, the blocks follow
// and fill in their entries in memory, and then both are written again over the reserved space.
// Offsets count from the object's first byte, not from the start of the file, so an object can sit
// anywhere in a larger file.
BOOL KvtHMeshMgr::WriteBinaryEx(CFile* file, int* error, HxProgress* progress, int uncompressed) {
  if (!file) return SetMgrError(error, 103), FALSE;
  // The caller can force plain blocks, but the record still stores m_bCompress, so the project's
  // own setting survives the round trip.
  const int plain = uncompressed || !m_bCompress ? 1 : 0;
  try {
    const uint64_t base = file->GetPosition();
    ObjectFileHeader header(kObjectKindHMeshMgr);
    const std::u16string password = GetPassword();
    header.SetPassword(password.c_str());
    if (!header.Write(file)) return SetMgrError(error, 103), FALSE;
    const uint64_t recordAt = file->GetPosition();
    // Starting from zeros leaves the entries of absent blocks with a count of 0, which the reader
    // skips.
    uint8_t record[kRecordSize] = {};
    RecordPut<int32_t>(record, 0, kRecordSize);
    RecordPut<int32_t>(record, 4, m_nMesh);
    RecordPut<int32_t>(record, 8, m_bCompress);
    record[12] = static_cast<uint8_t>(m_bDisplay);
    record[13] = 1;
    record[14] = static_cast<uint8_t>(m_nTransparent);
    RecordPut<int32_t>(record, 16, m_nAlpha);
    RecordPut<uint32_t>(record, 20, m_crTransparent);
    record[24] = static_cast<uint8_t>(m_nAlphaMode);
    record[25] = 1;
    file->Write(record, sizeof record);
    std::vector<_FILEPTR> table(static_cast<size_t>(m_nMesh));
    // Holds the place of the table; the offsets are known only after the meshes are written.
    if (!table.empty()) file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR)));

    _FILEPTR e{};
    WriteFilePtrString(file, &e, m_strTitle, base, 0);
    RecordPutEntry(record, kTitle, e);

    e = _FILEPTR{};
    e.offset = static_cast<int64_t>(file->GetPosition() - base);
    // Only filled slots are stored, each led by its slot number, so maps in slots 0 and 7 give a
    // count of 2 and return to the same slots.
    for (int i = 0; i < kSlotCount; ++i)
      if (const HColorMap* map = m_pColorMap[static_cast<size_t>(i)].get()) {
        const int32_t slot = i;
        file->Write(&slot, 4);
        map->Write(file);
        ++e.count;
      }
    e.length = static_cast<int64_t>(file->GetPosition() - base) - e.offset;
    // An empty block gets an all-zero entry instead of an offset to whatever is written next.
    if (e.count == 0) e = _FILEPTR{};
    RecordPutEntry(record, kColorMaps, e);

    e = _FILEPTR{};
    e.offset = static_cast<int64_t>(file->GetPosition() - base);
    for (int i = 0; i < kSlotCount; ++i)
      if (H3DParams* params = m_p3DParams[static_cast<size_t>(i)].get()) {
        const int32_t slot = i;
        file->Write(&slot, 4);
        params->Write(file);
        ++e.count;
      }
    e.length = static_cast<int64_t>(file->GetPosition() - base) - e.offset;
    if (e.count == 0) e = _FILEPTR{};
    RecordPutEntry(record, kParams, e);

    e = _FILEPTR{};
    e.count = 1;
    e.length = sizeof(_COORDINFO);
    e.offset = static_cast<int64_t>(file->GetPosition() - base);
    const _COORDINFO block = GetCoordInfo();
    file->Write(&block, sizeof block);
    RecordPutEntry(record, kCoord, e);

    if (m_pMergedMesh) {
      e = _FILEPTR{};
      e.offset = static_cast<int64_t>(file->GetPosition() - base);
      // A failed write leaves a count of 0, and the reader takes the merged mesh only when the
      // count is 1.
      e.count = m_pMergedMesh->WriteBinary(file, plain) ? 1 : 0;
      e.length = static_cast<int64_t>(file->GetPosition() - base) - e.offset;
      RecordPutEntry(record, kMerged, e);
    }

    if (!m_vNetMesh.empty()) {
      e = _FILEPTR{};
      e.count = GetNetMeshCount();
      e.offset = static_cast<int64_t>(file->GetPosition() - base);
      // The block opens with its own table of path entries, written empty here and again once the
      // strings have their offsets.
      std::vector<_FILEPTR> paths(m_vNetMesh.size());
      const uint64_t tableAt = file->GetPosition();
      file->Write(paths.data(), static_cast<unsigned>(paths.size() * sizeof(_FILEPTR)));
      for (size_t i = 0; i < m_vNetMesh.size(); ++i)
        WriteFilePtrString(file, &paths[i], m_vNetMesh[i]->GetPathName(), base, 0);
      const uint64_t end = file->GetPosition();
      // The length covers the table and the strings, so it is taken from the end position before
      // the file moves back.
      e.length = static_cast<int64_t>(end - base) - e.offset;
      file->Seek(static_cast<int64_t>(tableAt), CFile::begin);
      file->Write(paths.data(), static_cast<unsigned>(paths.size() * sizeof(_FILEPTR)));
      // Without this return to the end, the meshes would overwrite the path strings.
      file->Seek(static_cast<int64_t>(end), CFile::begin);
      RecordPutEntry(record, kNetMeshes, e);
    }

    for (int i = 0; i < m_nMesh; ++i) {
      _FILEPTR& t = table[static_cast<size_t>(i)];
      t.offset = static_cast<int64_t>(file->GetPosition() - base);
      // A mesh that fails to write keeps its table place with a count of 0, and reading passes
      // over it.
      t.count = m_ppMesh[static_cast<size_t>(i)]->WriteBinary(file, plain) ? 1 : 0;
      if (progress) progress->Step(i + 1, m_nMesh);
      t.length = static_cast<int64_t>(file->GetPosition() - base) - t.offset;
    }

    const uint64_t end = file->GetPosition();
    file->Seek(static_cast<int64_t>(recordAt), CFile::begin);
    file->Write(record, sizeof record);
    if (!table.empty()) file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR)));
    // Leaves the file after the object, so a caller can go on writing behind it.
    file->Seek(static_cast<int64_t>(end), CFile::begin);
  } catch (const CFileException&) {
    return SetMgrError(error, 103), FALSE;
  }
  SetModified(FALSE);
  SetMgrError(error, 0);
  return TRUE;
}

// ---- reading ---------------------------------------------------------------------------

BOOL KvtHMeshMgr::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  // Reads the record and mesh table, then each block through its own offset. A damaged optional
  // block is dropped and reading goes on; a bad record, a short table or an object without content
  // fails. Nothing is rolled back on failure, so the title and blocks already taken stay in this
  // object.
  if (!file) return SetMgrError(error, 102), FALSE;
  try {
    const uint64_t base = file->GetPosition();
    ObjectFileHeader header;
    int headerError = 0;
    // A header that doesn't fit sends the data to ReadV6, whose result then replaces the 1002 set
    // here.
    if (!header.Read(file, &headerError) || header.m_nKind != kObjectKindHMeshMgr || header.m_nVersion < 1536) {
      SetMgrError(error, 1002);
      // The header read has moved the file, and ReadV6 has to start at the object's first byte.
      file->Seek(static_cast<int64_t>(base), CFile::begin);
      int older = 0;
      const BOOL ok = ReadV6(file, &older, progress);
      SetMgrError(error, ok ? 0 : older);
      return ok;
    }
    uint8_t record[kRecordSize];
    if (!DocReadExact(file, record, sizeof record)) return SetMgrError(error, 102), FALSE;
    if (RecordTake<int32_t>(record, 0) != kRecordSize) return SetMgrError(error, 1003), FALSE;
    const int32_t count = RecordTake<int32_t>(record, 4);
    // Checked before the vector is sized, so a false count can't ask for huge memory: 1,000,000
    // meshes need 24,000,000 bytes still to come.
    if (count < 0 || static_cast<uint64_t>(count) * sizeof(_FILEPTR) > DocRemaining(file))
      return SetMgrError(error, 102), FALSE;
    std::vector<_FILEPTR> table(static_cast<size_t>(count));
    if (count > 0 && !DocReadExact(file, table.data(), table.size() * sizeof(_FILEPTR)))
      return SetMgrError(error, 102), FALSE;

    std::u16string title;
    const _FILEPTR titleEntry = RecordEntry(record, kTitle);
    // The title comes first because the log lines below name the project by it.
    if (ReadFilePtrString(file, &titleEntry, title, base, 0)) m_strTitle = title;

    const _FILEPTR maps = RecordEntry(record, kColorMaps);
    if (maps.count > 0 && DocSeekBlock(file, base, maps.offset, 0)) {
      for (int32_t k = 0; k < maps.count; ++k) {
        int32_t slot = -1;
        if (!DocReadExact(file, &slot, 4)) break;
        if (slot < 0 || slot >= kSlotCount) {
          HxLogPrint(u"KvtHMeshMgr::ReadBinary(%s): colour map slot %d ends its block", m_strTitle.c_str(), slot);
          break;
        }
        // A map that cannot be read ends the block: the records carry no
        // length, so the ones after it cannot be found; the meshes still are.
        auto map = std::make_unique<HColorMap>();
        if (!map->Read(file)) break;
        // Released only after a full read; a map that fails is freed by its unique_ptr.
        SetColorMap(slot, map.release());
      }
    }

    const _FILEPTR params = RecordEntry(record, kParams);
    if (params.count > 0 && DocSeekBlock(file, base, params.offset, 0)) {
      for (int32_t k = 0; k < params.count; ++k) {
        int32_t slot = -1;
        if (!DocReadExact(file, &slot, 4)) break;
        if (slot < 0 || slot >= kSlotCount) {
          HxLogPrint(u"KvtHMeshMgr::ReadBinary(%s): parameter slot %d ends its block", m_strTitle.c_str(), slot);
          break;
        }
        auto p = std::make_unique<H3DParams>();
        // The length is that of the whole block, not of one record, and is clamped because Read
        // takes an int.
        if (!p->Read(file, static_cast<int>(std::clamp<int64_t>(params.length, 0, 0x7FFFFFFF)))) break;
        Set3DParams(slot, p.release());
      }
    }

    const _FILEPTR coord = RecordEntry(record, kCoord);
    // Both the exact size and the sanity check must hold, otherwise the present coordinate system
    // stays.
    if (coord.length == static_cast<int64_t>(sizeof(_COORDINFO)) &&
        DocSeekBlock(file, base, coord.offset, sizeof(_COORDINFO))) {
      _COORDINFO block;
      if (DocReadExact(file, &block, sizeof block) && CoordInfo::IsSaneBlock(block)) SetData(block);
    }

    const _FILEPTR merged = RecordEntry(record, kMerged);
    if (merged.count == 1 && DocSeekBlock(file, base, merged.offset, 0)) {
      auto mesh = std::make_unique<KvtHMesh>();
      if (mesh->ReadBinary(file, 1)) m_pMergedMesh = std::move(mesh);
    }

    const _FILEPTR nets = RecordEntry(record, kNetMeshes);
    if (nets.count > 0) {
      // Cleared only when the file lists network meshes; an object without that block leaves the
      // list alone.
      m_vNetMesh.clear();
      const uint64_t bytes = static_cast<uint64_t>(nets.count) * sizeof(_FILEPTR);
      // The table must fit in the file before its vector is allocated. The count is positive here,
      // so the unsigned cast can't wrap.
      if (DocSeekBlock(file, base, nets.offset, bytes)) {
        std::vector<_FILEPTR> paths(static_cast<size_t>(nets.count));
        if (DocReadExact(file, paths.data(), bytes)) {
          const std::u16string from = file->GetFilePath();
          for (const _FILEPTR& p : paths) {
            std::u16string stored;
            // One unreadable, refused or unopened path costs only its own mesh; the others keep
            // their order.
            if (!ReadFilePtrString(file, &p, stored, base, 0)) continue;
            const std::u16string path = ResolveNetMeshPath(stored, from);
            if (path.empty()) {
              HxLogPrint(u"KvtHMeshMgr::ReadBinary(%s): block mesh %s left out", m_strTitle.c_str(), stored.c_str());
              continue;
            }
            auto net = std::make_unique<KvtHWMesh>();
            if (net->OpenRemote(path)) m_vNetMesh.push_back(std::move(net));
          }
        }
      }
    }

    for (int32_t i = 0; i < count; ++i) {
      const _FILEPTR& t = table[static_cast<size_t>(i)];
      // Meshes that are marked empty or can't be read are skipped, so the project can end up with
      // fewer than count.
      if (t.count != 0 && DocSeekBlock(file, base, t.offset, 0)) {
        auto mesh = std::make_unique<KvtHMesh>();
        if (mesh->ReadBinary(file, 1)) {
          // AppendMesh drops the merged mesh; the stored one is kept.
          std::unique_ptr<KvtHMesh> keep = std::move(m_pMergedMesh);
          AppendMesh(mesh.release());
          m_pMergedMesh = std::move(keep);
        }
      }
      if (progress) progress->Step(i + 1, count);
    }
    SetModified(FALSE);
    // A file whose blocks were all dropped counts as a failure, even when its title was read.
    if (!HasContent()) return SetMgrError(error, 1003), FALSE;
    // The display settings are applied only once there is content to show.
    ReadRecordSettings(record, true);
    UpdateFrame();
  } catch (const CFileException&) {
    return SetMgrError(error, 102), FALSE;
  }
  SetMgrError(error, 0);
  return TRUE;
}

// ---- XML ---------------------------------------------------------------------------------

void KvtHMeshMgr::OnXmlStart(COXParserElement*, KvtBaseParser*) {}
void KvtHMeshMgr::OnXmlEnd(COXParserElement*, KvtBaseParser*) {}

// Handles an element once it is complete and returns 1 when it was used, 0 when it is left to
// others. Children arrive before the project element, whose completion ends the load.
int KvtHMeshMgr::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  if (!element || element->GetName().empty()) return 0;
  const std::u16string& name = element->GetName();
  if (HxEqualsNoCase(name, u"KvtHMeshProject")) {
    OnXmlClose(parser);
    return 1;
  }
  // The innermost open element is the completed one's parent.
  const COXParserElement* parent = element->GetParent();
  // An element without a parent object is judged by the last name on the parser's stack, so a
  // Title inside some other element isn't taken for the project's.
  const bool inProject =
      parent ? HxEqualsNoCase(parent->GetName(), u"KvtHMeshProject")
             : parser && !parser->GetNameStack().empty() &&
                   HxEqualsNoCase(parser->GetNameStack().back(), u"KvtHMeshProject");
  if (!inProject) return 0;
  if (HxEqualsNoCase(name, u"Title")) {
    m_strTitle = HxXmlElementText(element);
    return 1;
  }
  if (HxEqualsNoCase(name, u"CoordInfo")) {
    // Update runs only when the block was read and the coordinate system may have changed.
    if (CoordInfo::ReadXml(element)) Update();
    return 1;
  }
  if (HxEqualsNoCase(name, u"KvtHMesh")) {
    auto mesh = std::make_unique<KvtHMesh>();
    // Ownership passes on only after AddMesh accepts the mesh; a refused one is freed here.
    if (mesh->ReadXml(element) && AddMesh(mesh.get())) static_cast<void>(mesh.release());
    return 1;
  }
  return 0;
}

// Loading doesn't count as an edit, so the modified flag is cleared before the frame is refreshed.
void KvtHMeshMgr::OnXmlClose(KvtBaseParser*) {
  SetModified(FALSE);
  UpdateFrame();
}

// Writes the version, title, coordinate system and meshes under the names OnXmlElement looks for.
// Colour maps, 3D parameters, the merged mesh and network meshes are not part of this form.
BOOL KvtHMeshMgr::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress*) {
  if (!writer) return FALSE;
  writer->WriteLine(depth, u"<KvtHMeshProject>");
  writer->WriteVersion(depth + 1);
  // Escaping keeps a title with characters such as < or & from breaking the markup.
  writer->WriteLine(depth + 1, u"<Title>%s</Title>", HxXmlEscape(GetTitle(), 1).c_str());
  CoordInfo::WriteXml(*writer, depth + 1);
  for (int i = 0; i < m_nMesh; ++i) m_ppMesh[static_cast<size_t>(i)]->WriteXml(writer, depth + 1);
  writer->WriteLine(depth, u"</KvtHMeshProject>\r\n");
  return TRUE;
}

// ---- duplication ---------------------------------------------------------------------------

std::unique_ptr<KvtHMeshMgr> KvtHMeshMgr::DupVia(CFile* file) {
  // The file must be at its start here, because reading begins again from position 0. Blocks are
  // written uncompressed, whatever the project's setting.
  if (!file || !WriteBinaryEx(file, nullptr, nullptr, 1)) return nullptr;
  try {
    file->SeekToBegin();
  } catch (const CFileException&) {
    return nullptr;
  }
  auto copy = std::make_unique<KvtHMeshMgr>();
  // A copy that reads back without content fails too, so the result is null rather than an empty
  // project.
  if (!copy->ReadBinary(file, nullptr, nullptr)) return nullptr;
  return copy;
}

std::unique_ptr<KvtHMeshMgr> KvtHMeshMgr::Dup() {
  std::unique_ptr<KvtHMeshMgr> copy;
  // The copy leaves the lambda through the captured pointer; the returned flag only tells the
  // helper whether it worked.
  HxCopyThroughTempFile(u"KvtHMeshMgr::Dup", m_strTitle, [&](CFile* file) {
    copy = DupVia(file);
    return copy ? TRUE : FALSE;
  });
  return copy;
}
