// Base of the settings records that documents embed (layer displays, print
// settings, chart and note definitions, signatures, ...). A record writes
// itself to a CFile and reads itself back from a given number of bytes; its
// image begins with a head whose first int32 is the head's own size, and
// variable parts are blocks described by entries in the head with offsets
// from the head's first byte.
#pragma once

#include <string>

class CFile;

class KvtBlockData {
public:
  KvtBlockData() = default;
  KvtBlockData(const KvtBlockData&) = default;
  KvtBlockData& operator=(const KvtBlockData&) = default;
  virtual ~KvtBlockData() = default;

  // Reads the record from `length` bytes at the file's position; 0 for a
  // short or malformed image (the record is then left as it was).
  virtual int Read(CFile* file, int length) = 0;
  virtual void Write(CFile* file);
  // The whole file (a local path or a URL) as the record.
  virtual int LoadFile(const std::u16string& path);
  virtual int SaveFile(const std::u16string& path);
  // Writes a temporary file beside `path` and renames it into place; with a
  // backup number the old file first becomes its numbered copy (0 asks for
  // the next free number, which is returned through the pointer).
  virtual int SafeSave(const std::u16string& path, int* backupNumber);
  virtual int WriteFile(const std::u16string& path);

  // Makes this record equal to `source` (same class) through a memory image.
  void CopyFrom(const KvtBlockData& source);
};
