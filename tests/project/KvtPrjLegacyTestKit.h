// Shared helpers of the tests of the older project forms: the fixtures of
// tests/fixtures/make_legacy_project_fixtures.py, loaded by path or read
// from memory at an offset.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "project/KvtMgr.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjLegacy.h"
#include "project/KvtPrjStore.h"
#include "util/HxMemFile.h"

namespace legacytest {

inline std::string LegacyPath(const std::string& name) {
  const char* root = std::getenv("KVT_TEST_DATA");
  return std::string(root && *root ? root : ".") + "/project/legacy/" + name;
}

inline std::u16string U16Of(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::vector<uint8_t> LegacyBytes(const std::string& name) {
  std::ifstream in(LegacyPath(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fixture loaded by path into a new project with the password set first.
struct Loaded {
  std::unique_ptr<KvtMgr> project;
  int ok = 0;
  int error = -1;
};

inline Loaded LoadLegacy(const std::string& name, const std::u16string& password = {}) {
  Loaded out;
  out.project = std::make_unique<KvtMgr>(nullptr, 1);
  out.project->SetPassword(password, 0);
  out.ok = out.project->LoadFile(U16Of(LegacyPath(name)), &out.error, nullptr);
  return out;
}

// Reads bytes from memory at `at` with a reader of the project.
using LegacyReader = int (*)(KvtMgr&, CFile*, int*);
inline int ReadLegacyBytes(KvtMgr& project, std::vector<uint8_t>& bytes, LegacyReader reader, int* error,
                           uint64_t at = 0) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  file.Seek(static_cast<int64_t>(at), CFile::begin);
  return reader(project, &file, error);
}

}  // namespace legacytest
