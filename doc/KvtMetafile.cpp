/*
 * Holds one enhanced metafile handle per document and carries its bytes to and from files and the
 * clipboard. LoadFromFile reads the whole file, makes a handle and passes it to Replace, which
 * frees the one held before; when no handle can be made, the held one stays. A paste travels
 * through WriteBinary and ReadBinary, the block form of stored documents. Objects join a shared
 * registry on construction and leave it on destruction, so they can be found by ID.
 */
#include "doc/KvtMetafile.h"

#include <cstring>
#include <memory>

#include "doc/BlockFile.h"
#include "doc/KvtIdRegistry.h"
#include "platform/clip/Clipboard.h"
#include "util/HxFile.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxSysInfo.h"
#include "util/HxXmlFile.h"

KVT_IMPLEMENT_DYNCREATE(KvtMetafile, KvtBase)

namespace {

// Built on first use, so an object constructed during static initialization still finds it ready.
KvtIdRegistry<KvtMetafile>& Registry() {
  static KvtIdRegistry<KvtMetafile> registry;
  return registry;
}

// The key word of a placeable Windows metafile and the header it adds.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr unsigned kPlaceableHeaderBytes = 22;
// Largest metafile file read whole.
constexpr uint64_t kMaxMetafileBytes = 1ull << 30;

// The whole file, or nothing when it cannot be opened or read.
bool ReadWholeFile(const std::u16string& path, std::vector<BYTE>& bytes) {
  bytes.clear();
  std::unique_ptr<HxFile> file;
  try {
    file.reset(HxOpenReadHxFile(path.c_str(), 0));
    if (!file) return false;
    const uint64_t size = file->GetLength();
    // The upper limit also keeps the later casts of the byte count to UINT lossless.
    if (size == 0 || size > kMaxMetafileBytes) return false;
    bytes.resize(size);
    return DocReadExact(file.get(), bytes.data(), size);
  } catch (const CFileException&) {
    return false;
  }
}

}  // namespace

KvtMetafile::KvtMetafile() {
  m_nId = Registry().Register(this);
  m_strTitle = HxFormat(u"%s-%d", HxIsJapanese() ? u"メタファイル" : u"MetaFile", m_nId);
}

KvtMetafile::~KvtMetafile() {
  Registry().Remove(this);
  DeleteEnhMetaFile(m_hEmf);
}

void KvtMetafile::SetId(int id) {
  // The registry is re-keyed while m_nId still holds the old ID, so the base call comes second.
  if (id != m_nId) Registry().ChangeId(this, id);
  KvtBase::SetId(id);
}

int KvtMetafile::GetCount() { return Registry().GetCount(); }
int KvtMetafile::GetAll(std::vector<KvtMetafile*>& out) { return Registry().GetAll(out); }
KvtMetafile* KvtMetafile::FromId(int id) { return Registry().Find(id); }

HENHMETAFILE KvtMetafile::SetHandle(HENHMETAFILE handle) {
  HENHMETAFILE old = m_hEmf;
  m_hEmf = handle;
  return old;
}

// The handle must not be the one already held, as that one is deleted.
void KvtMetafile::Replace(HENHMETAFILE handle) { DeleteEnhMetaFile(SetHandle(handle)); }

int KvtMetafile::GetVersion(HENHMETAFILE handle) {
  ENHMETAHEADER header{};
  if (!handle || GetEnhMetaFileHeader(handle, sizeof header, &header) != sizeof header) return 0;
  return static_cast<int>(header.nVersion);
}

int KvtMetafile::GetBounds(RECT* bounds) const {
  ENHMETAHEADER header{};
  if (!m_hEmf || GetEnhMetaFileHeader(m_hEmf, sizeof header, &header) != sizeof header) return 0;
  if (bounds) *bounds = header.rclBounds;
  return 1;
}

int KvtMetafile::LoadFromFile(const std::u16string& path) {
  std::vector<BYTE> bytes;
  HENHMETAFILE handle = nullptr;
  if (ReadWholeFile(path, bytes)) handle = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  if (!handle) handle = ReadWinMetafile(path);
  if (!handle) return 0;
  Replace(handle);
  return 1;
}

HENHMETAFILE KvtMetafile::ReadWinMetafile(const std::u16string& path) {
  std::vector<BYTE> bytes;
  if (!ReadWholeFile(path, bytes)) return nullptr;
  size_t skip = 0;
  uint32_t key = 0;
  // A file under 4 bytes leaves the key 0, so nothing is skipped. A 100-byte placeable file passes
  // on 78 bytes from offset 22; one of 22 bytes has nothing left and gives null.
  if (bytes.size() >= 4) std::memcpy(&key, bytes.data(), 4);
  if (key == kPlaceableKey) skip = kPlaceableHeaderBytes;
  if (bytes.size() <= skip) return nullptr;
  return SetWinMetaFileBits(static_cast<UINT>(bytes.size() - skip), bytes.data() + skip, nullptr, nullptr);
}

int KvtMetafile::SaveAs(const std::u16string& path) const {
  if (!m_hEmf) return 0;
  // The call without a buffer asks for the size, the next one fills it.
  std::vector<BYTE> bits(GetEnhMetaFileBits(m_hEmf, 0, nullptr));
  GetEnhMetaFileBits(m_hEmf, static_cast<UINT>(bits.size()), bits.data());
  // Written beside the target and renamed into place when complete.
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  if (!file) return 0;
  try {
    DocWriteBytes(file.get(), bits.data(), bits.size(), 0, {});
  } catch (const CFileException&) {
    return 0;
  }
  return file->Commit();
}

int KvtMetafile::PasteFromClipboard() {
  if (!OpenClipboard(nullptr)) return 0;
  std::vector<BYTE> bits;
  if (HGLOBAL data = GetClipboardData(CF_ENHMETAFILE)) {
    const auto* p = static_cast<const BYTE*>(GlobalLock(data));
    // Copied out while locked, as the memory belongs to the clipboard.
    if (p) bits.assign(p, p + GlobalSize(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  HENHMETAFILE pasted = bits.empty() ? nullptr : SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
  if (!pasted) return 0;
  // The clipboard's metafile goes through this object's block image, with
  // its frame and title, so the copy is read as any stored one.
  HxMemFile image(TRUE);
  // WriteBinary writes m_hEmf, so the pasted handle is lent to the object for that call and its
  // own put back. ReadBinary then replaces its own, and only when the image's bits give a
  // metafile.
  HENHMETAFILE mine = SetHandle(pasted);
  WriteBinary(&image, nullptr, nullptr);
  SetHandle(mine);
  DeleteEnhMetaFile(pasted);
  image.SeekToBegin();
  return ReadBinary(&image, nullptr, nullptr) ? 1 : 0;
}

BOOL KvtMetafile::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  BOOL ok = KvtBase::LoadFile(path, error, progress);
  // A bare metafile file has no document block, so it is tried after the base reader fails.
  if (!ok && LoadFromFile(path)) {
    ok = TRUE;
    if (error) *error = KvtErrNone;  // the block reader's complaint no longer applies
  }
  if (ok) SetPathName(path);
  return ok;
}
