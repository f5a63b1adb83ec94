// A data source that holds global memory blocks per clipboard format until it
// hands them to the in-process clipboard (or frees them when it dies), as the
// engine's copy code offers text in several formats at once.
#pragma once

#include "platform/clip/Clipboard.h"

#include <map>

class COleDataSource {
public:
  COleDataSource() = default;
  ~COleDataSource();
  COleDataSource(const COleDataSource&) = delete;
  COleDataSource& operator=(const COleDataSource&) = delete;

  // The source takes the block, replacing one of the same format.
  void CacheGlobalData(UINT format, HGLOBAL data);
  // The cached block of a format (still owned by the source), or null.
  HGLOBAL GetCachedData(UINT format) const;
  // Moves every cached block onto the emptied clipboard; FALSE when the
  // clipboard could not be opened (the blocks stay with the source).
  BOOL SetClipboard();

private:
  std::map<UINT, HGLOBAL> m_cache;
};
