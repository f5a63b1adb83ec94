// The documents of a project that belong to subsystems built later: the image
// catalogue and its vector slots, the elevation project, the quick
// and editing shapes, pictures, print layouts, the background tile map, the
// WMS and WMTS clients and the screen overlays. Each is a
// small stored document here: owned by the project, answering modified state
// and change serial (the KvtBase ones), and holding the bytes of its stored
// image so that the project writer gives back exactly what the reader met.
// Their own libraries replace these classes, keeping the names.
#pragma once

#include <cstdint>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/KvtBase.h"
#include "doc/KvtIdRegistry.h"
#include "elev/KvtTin.h"
#include "shape/CJShape.h"
#include "shape/DKShape.h"
#include "shape/KvtEShape.h"

class CFile;
class KvtImage;

// IDs come from one registry shared by these classes, from 1.
class KvtStoredDoc : public KvtBase {
public:
  KvtStoredDoc();
  ~KvtStoredDoc() override;
  KvtStoredDoc(const KvtStoredDoc&) = delete;
  KvtStoredDoc& operator=(const KvtStoredDoc&) = delete;
  void SetId(int id) override;
  static KvtStoredDoc* FromId(int id);
  const std::vector<uint8_t>& GetStoredBytes() const { return m_Stored; }
  void SetStoredBytes(std::vector<uint8_t> bytes) { m_Stored = std::move(bytes); }
  // Reads `length` bytes from the file's position; 0 (nothing kept) when the
  // file holds fewer.
  int ReadStored(CFile* file, uint64_t length);
  int WriteStored(CFile* file) const;

private:
  std::vector<uint8_t> m_Stored;
};

// One level of the image catalogue; the catalogue library gives it images.
class KvtWaiLayer {
public:
  virtual ~KvtWaiLayer() = default;
  virtual int GetImageCount() const { return 0; }
  virtual KvtImage* GetImage(int) const { return nullptr; }
};

class KvtWai : public KvtStoredDoc {
public:
  virtual int GetLayerCount() const { return 0; }
  virtual KvtWaiLayer* GetLayer(int) const { return nullptr; }
  int GetCacheSize() const { return m_nCacheSize; }
  void SetCacheSize(int size) { m_nCacheSize = size; }

private:
  int m_nCacheSize = 128;
};

class KvtWaLine : public KvtStoredDoc {
public:
  virtual void Refresh() {}
  int GetCacheSize() const { return m_nCacheSize; }
  void SetCacheSize(int size) { m_nCacheSize = size; }

private:
  int m_nCacheSize = 16;
};

// The elevation project: its frame covers its meshes.
class KvtHMeshMgr : public KvtStoredDoc, public CoordInfo {
public:
  virtual int GetMeshCount() const { return 0; }
};

class KvtQShape : public KvtStoredDoc {};
class KvtCJBK : public KvtStoredDoc {};
class KvtWMSclient : public KvtStoredDoc {};
class KvtWMTSclient : public KvtStoredDoc {};

// A picture of a page layout. One whose content loads on demand loads it on
// first use and may release it again; a stored picture here always has its
// content and is never on demand.
class KvtPicture : public KvtStoredDoc {
public:
  virtual int IsLoadOnDemand() const { return 0; }
  // Loads the content when needed; 1 when it is there.
  virtual int HasContent() { return 1; }
  // The loaded content, null when none.
  virtual const void* GetContent() const { return this; }
  virtual void ReleaseContent() {}
};

class KvtPrintInfo : public KvtStoredDoc {
public:
  // Takes the other layout's settings.
  void Copy(const KvtPrintInfo& other) { SetStoredBytes(other.GetStoredBytes()); }
};

// A screen-fixed overlay image of a KML import: a packed DIB and its placing.
struct KvtScreenOverlay {
  std::vector<uint8_t> Image;
  std::vector<uint8_t> Stored;
};
