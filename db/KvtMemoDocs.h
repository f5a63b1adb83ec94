// The document readers behind memos of kinds 4 (an attribute table's image)
// and 5 (an image document's image). Both are read through readers of the
// service record: table memos through EngineServices::MemoTables (the
// attribute table's own reader, KvtDbMemoTableReader, which start-up puts
// there) and image memos through EngineServices::MemoImages (served by the
// image library). A kind whose reader is unset is "not available": its memo
// functions answer null or 0, the Available query says 0, and the missing
// service is reported.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

class CFile;
class KvtDb;
class KvtImage;

class MemoTableReader {
public:
  virtual ~MemoTableReader() = default;
  // A new table read at the file's position: whole (its binary read) or
  // without its optional parts (the .ndv reader with flags 0); null when refused.
  virtual KvtDb* Read(CFile* file, bool whole) = 0;
  virtual void Delete(KvtDb* table) = 0;
  virtual std::u16string Title(const KvtDb* table) = 0;
  virtual int FieldCount(const KvtDb* table) = 0;
  // The record count the table reports (its information of kind 0).
  virtual int RecordCount(KvtDb* table) = 0;
};

class MemoImageReader {
public:
  virtual ~MemoImageReader() = default;
  // 1 when the image holds a picture.
  virtual int HasPicture(KvtImage* image) = 0;
  // The image's binary image at the file's position; 1 on success.
  virtual BOOL Write(KvtImage* image, CFile* file) = 0;
  // A new image read at the file's position. Flags bit 0: header and
  // description only; bit 1 (bit 0 clear): the same, then an empty picture;
  // neither: the whole image. Null when refused.
  virtual KvtImage* Read(CFile* file, int flags) = 0;
};

// The attribute table's own reader of table memos.
MemoTableReader* KvtDbMemoTableReader();

// The table reader of the service record (EngineServices::MemoTables); null,
// and reported, while it has none.
MemoTableReader* MemoGetTableReader();
// The image reader of the service record (EngineServices::MemoImages, served
// by the image library); null, and reported, while it has none.
MemoImageReader* MemoGetImageReader();
// 1 when memos of that kind can be read here, 0 when not available.
int MemoTableReaderAvailable();
int MemoImageReaderAvailable();
