// KvtWai: the image catalogue of a project, its wide-area raster
// background: a row of levels (KvtWaiLayer), each a set of georeferenced
// images at one resolution. Every project owns exactly one.
#pragma once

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
  // The version-6 catalogue block; level i of the file is read into level i,
  // levels the catalogue lacks are made.
  BOOL ReadBinaryV6(CFile* file, int* error, HxProgress* progress);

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
  int GetLoadSearchPath() const { return m_LoadSearchPath; }

private:
  int m_WaiCache = 128;
  int m_DrawAllLayer = 0;
  int m_LoadSearchPath = 0;
  std::vector<std::unique_ptr<KvtWaiLayer>> m_Layers;
};
