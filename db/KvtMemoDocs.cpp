// Memos of kinds 4 and 5: a document's binary image as the payload, read
// back through the table and image readers of the service record
// (EngineServices::MemoTables, EngineServices::MemoImages).
#include "db/KvtMemo.h"
#include "db/KvtMemoIo.h"
#include "db/KvtMemoDocs.h"
#include "doc/KvtBase.h"
#include "util/EngineServices.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"

namespace {

// The image reader of the service record; reported when used while unset.
MemoImageReader* ImageReader() {
  if (MemoImageReader* reader = EngineGetServices().MemoImages) return reader;
  EngineServiceMissing("MemoImages");
  return nullptr;
}

// Builds a memo of `kind` from what `write` puts into a memory file after
// the 12 bytes kept for the head; null when it writes nothing or fails.
template <class Write>
MediaMemo* BuildDocumentMemo(int kind, Write write) {
  HxMemFile file(TRUE);
  try {
    const BYTE head[kMemoHeadBytes] = {};
    file.Write(head, sizeof head);
    if (!write(&file)) return nullptr;
  } catch (const CFileException&) {
    return nullptr;
  } catch (const CMemoryException&) {
    return nullptr;
  }
  if (file.GetLength() <= kMemoHeadBytes) return nullptr;
  return MemoFromBuiltFile(file, kind);
}

// The table reader of the service record; reported when used while unset.
MemoTableReader* TableReader() {
  if (MemoTableReader* reader = EngineGetServices().MemoTables) return reader;
  EngineServiceMissing("MemoTables");
  return nullptr;
}

KvtDb* ReadTable(const MediaMemo* memo, bool whole) {
  MemoTableReader* reader = TableReader();
  uint64_t length = 0;
  const BYTE* data = memo ? memo->GetData(&length) : nullptr;
  if (!reader || !data || length == 0) return nullptr;
  HxFile view(data, length);
  try {
    return reader->Read(&view, whole);
  } catch (const CFileException&) {
    return nullptr;
  }
}

}  // namespace

MemoTableReader* MemoGetTableReader() { return TableReader(); }
MemoImageReader* MemoGetImageReader() { return ImageReader(); }
int MemoTableReaderAvailable() { return EngineGetServices().MemoTables ? 1 : 0; }
int MemoImageReaderAvailable() { return EngineGetServices().MemoImages ? 1 : 0; }

MediaMemo* MemoFromObject(KvtBase* document, int) {
  if (!document) return nullptr;
  MediaMemo* memo = BuildDocumentMemo(kMemoTable, [document](CFile* file) {
    return document->WriteBinary(file, nullptr, nullptr) != 0;
  });
  // A document that writes nothing gives an empty memo.
  return memo ? memo : new MediaMemo;
}

KvtDb* MemoReadDbBinary(const MediaMemo* memo, int) { return ReadTable(memo, true); }

KvtDb* MemoReadDb(const MediaMemo* memo, int) { return ReadTable(memo, false); }

int MemoGetDbInfo(const MediaMemo* memo, std::u16string& title, int* fieldCount, int* recordCount) {
  title.clear();
  KvtDb* table = ReadTable(memo, false);
  if (!table) return 0;
  MemoTableReader* reader = TableReader();
  title = reader->Title(table);
  if (fieldCount) *fieldCount = reader->FieldCount(table);
  if (recordCount) *recordCount = reader->RecordCount(table);
  reader->Delete(table);
  return 1;
}

MediaMemo* MemoFromImage(KvtImage* image, int) {
  MemoImageReader* reader = ImageReader();
  if (!image || !reader || !reader->HasPicture(image)) return nullptr;
  return BuildDocumentMemo(kMemoImage, [reader, image](CFile* file) { return reader->Write(image, file) != 0; });
}

KvtImage* MediaMemo::GetImage(int flags) const {
  MemoImageReader* reader = ImageReader();
  uint64_t length = 0;
  const BYTE* data = GetData(&length);
  if (!reader || !data || length == 0) return nullptr;
  HxFile view(data, length);
  try {
    return reader->Read(&view, flags);
  } catch (const CFileException&) {
    return nullptr;
  }
}

int MediaMemo::GetImageInfo(KvtImage** image) const {
  if (!image) return 0;
  *image = GetImage(1);
  return *image ? 1 : 0;
}
