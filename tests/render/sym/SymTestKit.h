// Shared pieces of the line-symbol tests: a scratch folder, files written
// into it, and small libraries built in memory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "render/sym/CLineSymbol.h"
#include "render/sym/SymModel.h"

class SymScratch {
public:
  SymScratch();
  ~SymScratch();
  std::filesystem::path Path(const std::string& name) const { return m_dir / name; }
  std::u16string Wide(const std::string& name) const;
  std::u16string Write(const std::string& name, const std::string& bytes) const;
  static std::string Read(const std::filesystem::path& path);

private:
  std::filesystem::path m_dir;
};

PART MakePart(int func, std::initializer_list<double> params, int flag = 0);
// One list of each kind with every field set to something.
std::vector<SYMLIST> SampleLists();
