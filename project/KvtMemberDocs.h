// The documents of a project that belong to subsystems built later: the
// quick
// and editing shapes, the background tile map, the
// WMS and WMTS clients. Each is a
// small stored document here (the background map and the WMS and WMTS clients
// are the documents of web/): owned by the project, answering modified state
// and change serial (the KvtBase ones), and holding the bytes of its stored
// image so that the project writer gives back exactly what the reader met.
// Their own libraries replace these classes, keeping the names.
#pragma once

#include <cstdint>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/KvtBase.h"
#include "doc/KvtIdRegistry.h"
#include "draw/KvtScreenOverlay.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtTin.h"
#include "print/KvtPicture.h"
#include "print/KvtPrintInfo.h"
#include "shape/CJShape.h"
#include "shape/DKShape.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wmts/KvtWMTSclient.h"
#include "shape/QShape.h"
#include "shape/KvtEShape.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaLine.h"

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


