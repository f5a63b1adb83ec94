// Files for the XML classes: opening a path for reading, a save file that is
// written beside its target and renamed into place only when complete, and the
// content of memory files as bytes or UTF-16 units.
#pragma once

#include "util/HxFile.h"
#include "util/HxOsPath.h"
#include "util/HxMemFile.h"

#include <memory>
#include <string>
#include <string_view>

class FsSafeSave;

// The file at path opened for reading; null when it cannot be opened.
std::unique_ptr<CFile> HxXmlOpenRead(const std::u16string& path);

// Written under a temporary name in the target's folder; Commit renames it over
// the target (FsSafeSave: synced, the old file's mode kept). Destroyed without
// Commit, it leaves the target untouched.
class HxXmlSaveFile : public HxFile {
public:
  static std::unique_ptr<HxXmlSaveFile> Create(const std::u16string& path);
  ~HxXmlSaveFile() override;
  std::u16string GetFilePath() const override { return m_target; }
  // 1 when everything was written and the file stands under the target's name.
  int Commit();

private:
  HxXmlSaveFile();
  std::u16string m_target;
  std::unique_ptr<FsSafeSave> m_save;  // the temporary file until Commit
};

std::string_view HxXmlMemBytes(const CMemFile& file);
std::u16string HxXmlMemUnits(const CMemFile& file);
