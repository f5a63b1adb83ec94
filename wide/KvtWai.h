// KvtWai: the image catalogue of a project, its wide-area raster
// background: a row of levels (KvtWaiLayer), each a set of georeferenced
// images at one resolution. Every project owns exactly one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "doc/KvtBase.h"
#include "wide/KvtWaiLayer.h"

class KvtWai : public KvtBase {
  KVT_DECLARE_DYNCREATE(KvtWai)

public:
  // Holds the configured number of empty levels (section "SystemEnvMgr",
  // "WaiLayerNum", default 16) and the configured cache size ("WaiCache").
  KvtWai();
  ~KvtWai() override;

  void SetMgr(KvtMgr* mgr) override;
  BOOL IsModified() const override;
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  // The element "KvtWai": a child "KvtWaiLayer" makes a level appended after
  // those the catalogue holds.
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  // Levels up to the last that holds an entry: indices survive, trailing
  // empty levels are not written.
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  // The version-6 catalogue block; level i of the file is read into level i,
  // levels the catalogue lacks are made.
  BOOL ReadBinaryV6(CFile* file, int* error, HxProgress* progress);
  // The version-5 and version-1 catalogue blocks (1040-byte headers); a
  // version-6 block that does not read falls back to 5, and 5 to 1.
  BOOL ReadBinaryV5(CFile* file, int* error, HxProgress* progress);
  BOOL ReadBinaryV1(CFile* file, int* error, HxProgress* progress);

  int GetLayerCount() const { return static_cast<int>(m_Layers.size()); }
  KvtWaiLayer* GetLayer(int i) const;
  // Takes the level; its owner and project become this catalogue's. Its index.
  int AddLayer(KvtWaiLayer* level);
  int RemoveLayer(int i, BOOL destroy);
  int ReplaceLayer(int i, KvtWaiLayer* level);

  int GetCacheSize() const { return m_WaiCache; }
  void SetCacheSize(int megabytes) { m_WaiCache = megabytes; }
  int GetDrawAllLayer() const { return m_DrawAllLayer; }
  void SetDrawAllLayer(int v) { m_DrawAllLayer = v; }

  // The block as a file held it. A block this catalogue would write
  // otherwise (an older version, reserved bytes set, bytes between its
  // sections, a damaged part the reader passed over) is kept, and written
  // back as it came while the catalogue is unmodified and would still write
  // what it wrote when the block was read. A block the catalogue writes
  // byte for byte is not kept.
  void KeepStoredBlock(std::vector<uint8_t> bytes);
  const std::vector<uint8_t>& GetStoredBlock() const { return m_Stored; }
  int GetLoadSearchPath() const { return m_LoadSearchPath; }

private:
  BOOL ReadBlock(CFile* file, int* error, HxProgress* progress);
  BOOL WriteBlock(CFile* file, int* error, HxProgress* progress);
  // What the catalogue writes now, in memory; empty when writing fails.
  std::vector<uint8_t> Writing();

  int m_WaiCache = 128;
  int m_DrawAllLayer = 0;
  int m_LoadSearchPath = 0;
  std::vector<std::unique_ptr<KvtWaiLayer>> m_Layers;
  // Levels read so far from the XML element being parsed.
  int m_XmlLevels = 0;
  std::vector<uint8_t> m_Stored;
  // The catalogue's own writing when the stored block was kept.
  std::vector<uint8_t> m_StoredWriting;
};
