// What every project reader version (current, 6, 5, 4) keeps while it
// reads: the project it fills, the file, the caller's error code and
// progress object and the mask of the sections asked for.
#pragma once

#include <cstdint>

#include "project/KvtMgr.h"
#include "project/io/KvtPrjFile.h"

class CFile;
class HxProgress;

class KvtPrjReaderBase {
protected:
  KvtPrjReaderBase(KvtMgr& mgr, CFile* file, int* error, HxProgress* progress, uint32_t mask)
      : m_mgr(mgr), m_file(file), m_error(error), m_progress(progress), m_mask(mask) {}

  // Whether the mask asks for the sections of `bit`.
  bool Has(uint32_t bit) const { return (m_mask & bit) != 0; }
  // Records the outcome of a member reference in the project's status list.
  void AddStatus(const KvtFileStatus& status) { m_mgr.GetFileStatusList().push_back(status); }

  KvtMgr& m_mgr;
  CFile* m_file;
  int* m_error;
  HxProgress* m_progress;
  uint32_t m_mask;
};
