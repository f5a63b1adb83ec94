// KvtMetafile: the named metafile document of print layouts and picture
// elements: one enhanced metafile (EMF) under a title, with a coordinate
// frame. It keeps the metafile's bytes and writes them in its 956-byte block
// form and beside its XML form; drawing it is not done on this system (no
// EMF playback on Linux), and Windows metafiles (.wmf) cannot be converted.
#pragma once

#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/KvtBase.h"
#include "platform/win/WinEnhMetaFile.h"

#pragma pack(push, 4)
struct _METAFILEENTRY {
  int32_t length;
  int32_t offset;  // from the block's start
};

// The current block, followed by the metafile bits and the UTF-16 title.
struct _METAFILEHEAD {
  int32_t size;      // 956
  uint32_t bitsSize;  // bytes of the metafile
  _COORDINFO coord;
  _METAFILEENTRY entry[32];  // entry 0: the title
};

// The older block of picture files: a 420-byte coordinate record and a
// narrow title.
struct _METAFILEHEAD_OLD {
  int32_t size;  // 684
  uint32_t bitsSize;
  BYTE coord[420];
  _METAFILEENTRY entry[32];
};
#pragma pack(pop)
static_assert(sizeof(_METAFILEHEAD) == 956);
static_assert(sizeof(_METAFILEHEAD_OLD) == 684);

class KvtMetafile : public KvtBase, public CoordInfo {
  KVT_DECLARE_DYNCREATE(KvtMetafile)

public:
  KvtMetafile();
  ~KvtMetafile() override;
  // Re-keys the registry entry: the object is found under its new ID.
  void SetId(int id) override;

  // Both bases read XML: the document by path, the frame from its element.
  using KvtBase::ReadXml;
  using CoordInfo::ReadXml;

  static int GetCount();
  static int GetAll(std::vector<KvtMetafile*>& out);
  static KvtMetafile* FromId(int id);

  // Stores the handle and answers the one held before (now the caller's).
  HENHMETAFILE SetHandle(HENHMETAFILE handle);
  HENHMETAFILE GetHandle() const { return m_hEmf; }
  // nVersion of the metafile's header; 0 for none.
  static int GetVersion(HENHMETAFILE handle);
  int IsValid() const { return GetVersion(m_hEmf) != 0 ? 1 : 0; }
  // The header's bounds (device units); 0 without a metafile.
  int GetBounds(RECT* bounds) const;

  // An enhanced metafile file, else a Windows metafile (not convertible
  // here); 1 when a metafile was loaded, 0 and nothing changed otherwise.
  int LoadFromFile(const std::u16string& path);
  // A Windows metafile (the placeable header skipped) as an enhanced one;
  // always null here, as the conversion needs the metafile player.
  HENHMETAFILE ReadWinMetafile(const std::u16string& path);
  // Writes the metafile's bytes to the path; 0 without a metafile or when
  // the file cannot be written.
  int SaveAs(const std::u16string& path) const;
  // Replaces the metafile by a copy of the clipboard's enhanced metafile.
  int PasteFromClipboard();

  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  // The older 684-byte block of picture files.
  BOOL ReadBlock(CFile* file, int* error, HxProgress* progress);
  BOOL LoadFile(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;

  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;

private:
  // Replaces the metafile (the old one is deleted).
  void Replace(HENHMETAFILE handle);

  HENHMETAFILE m_hEmf = nullptr;
};
