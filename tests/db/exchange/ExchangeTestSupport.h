// Helpers of the table exchange tests: files in a scratch folder, tables
// built from rows of texts, and the outside programs that judge the files.
#pragma once

#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "../../util/HxTestDir.h"
#include "coord/ToolRunner.h"
#include "db/KvtDb.h"
#include "util/HxEncoding.h"
#include "util/HxWideText.h"

namespace exchangetest {

inline std::string Utf8(const std::u16string& s) { return HxUtf8FromU16(s); }
inline std::u16string Wide(const std::string& s) { return HxU16FromUtf8(s); }
inline std::string Cp932(const std::u16string& s) { return HxToString(s, 932); }

// A field of the type, named, with the texts of records 1..n.
inline int AddColumn(KvtDb& t, int type, const char16_t* name, const std::vector<std::u16string>& values) {
  t.AddFieldNamed(type, name, 0, 16);
  const int field = t.GetFieldCount() - 1;
  if (t.GetRecordCount() < static_cast<int>(values.size())) t.SetRecordCount(static_cast<int>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) t.SetText(field, static_cast<int>(i) + 1, values[i].c_str());
  return field;
}

inline std::string ExText(KvtDb& t, int field, int record) { return Utf8(t.GetTextString(field, record, 0)); }

// The folder of the fixture writers (tests/fixtures).
inline std::string FixtureScript(const std::string& name) {
  const char* data = std::getenv("KVT_TEST_DATA");
  return std::string(data ? data : ".") + "/../fixtures/" + name;
}

// The system's Python (a version manager's shim on PATH starts slowly).
inline std::string Python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
inline bool HavePython() { return Python()[0] == '/' || ToolAvailable("python3"); }

}  // namespace exchangetest
