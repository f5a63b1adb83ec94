/*
 * Writes and reads the fixed-size records that give a folder tree its shape, at the file's current
 * position. The record readers check the size stamp first, then bound the sub-folder count by the
 * bytes left, so a damaged count fails before a caller loops on it. A title or an offset table
 * directly follows its head, so writer and reader must keep the same order.
 */
#include "project/KvtFolderRecords.h"

#include <cstring>

#include "doc/BlockFile.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"

void KvtWriteFolderRec(CFile* file, int folders, int items, const std::u16string& title) {
  _FOLDERREC head{};
  head.nSize = sizeof head;
  head.nFolders = folders;
  head.nItems = items;
  head.nTitleLen = static_cast<int32_t>(title.size());
  head.nVersion = 1;
  file->Write(&head, sizeof head);
  if (!title.empty()) file->Write(title.data(), static_cast<unsigned>(title.size() * 2));
}

int KvtReadFolderRec(CFile* file, _FOLDERREC& head, std::u16string& title) {
  title.clear();
  if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head)) return 0;
  if (head.nFolders < 0 || head.nItems < 0 || head.nTitleLen < 0) return 0;
  const uint64_t remaining = DocRemaining(file);
  const uint64_t titleBytes = static_cast<uint64_t>(head.nTitleLen) * 2;
  if (titleBytes > remaining) return 0;
  // The title test above keeps this subtraction from wrapping. With 200 bytes left and a title of
  // 4 units, 192 / 64 allows 3 sub-folders and refuses 4. The item count has no such bound, since
  // ReadTreeAt also stops at the end of its item list.
  if (static_cast<uint64_t>(head.nFolders) > (remaining - titleBytes) / sizeof(_FOLDERREC)) return 0;
  title.resize(static_cast<size_t>(head.nTitleLen));
  if (!DocReadExact(file, title.data(), titleBytes)) {
    title.clear();
    return 0;
  }
  return 1;
}

int KvtReadOldFolderRec(CFile* file, int32_t& folders, int32_t& items, std::u16string& title) {
#pragma pack(push, 4)
  struct {
    int32_t nSize;
    int32_t nFolders;
    int32_t nItems;
    char title[244];
  } rec;
#pragma pack(pop)
  static_assert(sizeof rec == 256, "the older folder record is stored as 256 bytes");
  title.clear();
  if (!DocReadExact(file, &rec, sizeof rec) || rec.nSize != static_cast<int32_t>(sizeof rec)) return 0;
  if (rec.nFolders < 0 || rec.nItems < 0) return 0;
  if (static_cast<uint64_t>(rec.nFolders) > DocRemaining(file) / sizeof rec) return 0;
  // The counts are handed out after the last check, so a failed read leaves the caller's values
  // alone.
  folders = rec.nFolders;
  items = rec.nItems;
  // strnlen stops at the end of the field, so a title that fills all 244 bytes needs no NUL.
  HxNarrowToCStringN(rec.title, static_cast<int>(::strnlen(rec.title, sizeof rec.title)), title);
  return 1;
}

void KvtWriteFolderObjHead(CFile* file, int folders) {
  _FOLDEROBJREC head{};
  head.nSize = sizeof head;
  head.nFolders = folders;
  file->Write(&head, sizeof head);
}

int KvtReadFolderObjHead(CFile* file, _FOLDEROBJREC& head) {
  if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head)) return 0;
  return head.nFolders >= 0 && static_cast<uint64_t>(head.nFolders) <= DocRemaining(file) / 4 ? 1 : 0;
}

int KvtReadFolderObjOffsets(CFile* file, int count, int32_t* offsets) {
  if (count < 0 || static_cast<uint64_t>(count) * 4 > DocRemaining(file)) return 0;
  return DocReadExact(file, offsets, static_cast<uint64_t>(count) * 4) ? 1 : 0;
}
