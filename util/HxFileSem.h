// HxSemaphore: a lock between processes (and machines sharing a folder) made of
// two lock files "<path>.sem1" and "<path>.sem2" that the holder keeps open
// with exclusive access. A lock file left behind by a crashed holder is open
// in nobody's process and does not block.
#pragma once

#include <string>

#include "util/HxFileBase.h"

class HxSemaphore {
public:
  explicit HxSemaphore(const char16_t* path);
  virtual ~HxSemaphore();
  HxSemaphore(const HxSemaphore&) = delete;
  HxSemaphore& operator=(const HxSemaphore&) = delete;

  int IsHeld() const { return m_pFirst && m_pSecond ? 1 : 0; }
  static CFile* CreateLockFile(const char16_t* path, int number, std::u16string& pathOut);

private:
  static void Release(CFile*& file, std::u16string& path);

  CFile* m_pFirst = nullptr;
  CFile* m_pSecond = nullptr;
  std::u16string m_strFirst;
  std::u16string m_strSecond;
};
