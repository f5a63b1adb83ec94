#include "util/HxFileSem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "util/HxOsPath.h"
#include "platform/win/WinTime.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"

CFile* HxSemaphore::CreateLockFile(const char16_t* path, int number, std::u16string& pathOut) {
  std::u16string name = std::u16string(path ? path : u"") + u".sem" + HxU16FromAscii(std::to_string(number));
  std::unique_ptr<CFile> f(HxOpenWriteFile(name.c_str()));
  if (!f) return nullptr;
  // A holder that released between our open and our lock removed the name:
  // the file we hold must still be the one under the name.
  struct stat byName, byHandle;
  std::string os = HxOsPath(name);
  if (::fstat(f->GetHandle(), &byHandle) != 0 || ::stat(os.c_str(), &byName) != 0 ||
      byName.st_ino != byHandle.st_ino || byName.st_dev != byHandle.st_dev) {
    f->Abort();
    return nullptr;
  }
  try {
    f->Write("_semaphore\r\n", 12);
    f->Flush();
  } catch (const CFileException&) {
    return nullptr;
  }
  pathOut = name;
  return f.release();
}

HxSemaphore::HxSemaphore(const char16_t* path) {
  m_pFirst = CreateLockFile(path, 1, m_strFirst);
  if (!m_pFirst) return;
  // 50 to 249 ms, varying with the time so that competitors wait differently.
  std::this_thread::sleep_for(std::chrono::milliseconds((GetTickCount() / 64) % 200 + 50));
  m_pSecond = CreateLockFile(path, 2, m_strSecond);
  if (!m_pSecond) {
    Release(m_pFirst, m_strFirst);
    m_strFirst.clear();
  }
}

HxSemaphore::~HxSemaphore() {
  Release(m_pFirst, m_strFirst);
  Release(m_pSecond, m_strSecond);
}

// The name is removed before the file is closed, so that no competitor can
// take the name in between and lose it to our removal.
void HxSemaphore::Release(CFile*& file, std::u16string& path) {
  if (file && !path.empty()) ::unlink(HxOsPath(path).c_str());
  HxCloseAndDeleteFile(file, nullptr);
  file = nullptr;
  path.clear();
}
