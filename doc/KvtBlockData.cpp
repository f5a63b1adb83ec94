#include "doc/KvtBlockData.h"

#include <climits>
#include <memory>
#include <typeinfo>

#include "util/HxFileOps.h"
#include "util/HxMemFile.h"
#include "util/HxNumberedName.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"

void KvtBlockData::Write(CFile*) {}

int KvtBlockData::LoadFile(const std::u16string& path) {
  std::unique_ptr<CFile> file;
  try {
    file.reset(HxOpenReadFile(path.c_str()));
    if (!file) return 0;
    uint64_t length = file->GetLength();
    if (length > INT_MAX) return 0;
    return Read(file.get(), static_cast<int>(length));
  } catch (const CFileException&) {
    return 0;
  }
}

int KvtBlockData::SaveFile(const std::u16string& path) { return SafeSave(path, nullptr); }

int KvtBlockData::WriteFile(const std::u16string& path) {
  std::unique_ptr<CFile> file;
  try {
    file.reset(HxOpenWriteFile(path.c_str()));
    if (!file) return 0;
    Write(file.get());
    file->Close();
    return 1;
  } catch (const CFileException&) {
  } catch (const CMemoryException&) {
  }
  // No half-written file is left behind.
  file.reset();
  HxDeleteFile(path.c_str(), 0);
  return 0;
}

// The old file stays where it was until the new one has been written in
// full, and the rename replaces it in one step: a failed save never leaves
// the path without a file. (A numbered copy made for the save is moved back
// when the final rename fails.)
int KvtBlockData::SafeSave(const std::u16string& path, int* backupNumber) {
  if (path.empty()) return 0;
  HxPathParts parts(path.c_str());
  std::u16string temp = std::u16string(parts.Drive()) + parts.Folder() + parts.Name() + u"-" + parts.Extension();
  if (backupNumber && *backupNumber == 0) *backupNumber = HxNextFileNumber(path.c_str());
  if (!WriteFile(temp)) {
    HxDeleteFile(temp.c_str(), 0);
    return 0;
  }
  std::u16string numbered;
  bool moved = false;
  if (backupNumber && HxFileExists(path.c_str())) {
    HxNumberedFileName(numbered, path.c_str(), *backupNumber, 0);
    moved = HxMoveFile(path.c_str(), numbered.c_str()) != 0;
  }
  if (HxMoveFile(temp.c_str(), path.c_str())) return 1;
  if (moved) HxMoveFile(numbered.c_str(), path.c_str());
  return 0;
}

void KvtBlockData::CopyFrom(const KvtBlockData& source) {
  if (&source == this || typeid(source) != typeid(*this)) return;
  HxMemFile image(TRUE);
  try {
    // Writing does not change a record; the slot is not const for the
    // records' sake.
    const_cast<KvtBlockData&>(source).Write(&image);
  } catch (const CMemoryException&) {
    return;
  }
  uint64_t length = image.GetLength();
  if (length > INT_MAX) return;
  image.SeekToBegin();
  Read(&image, static_cast<int>(length));
}
