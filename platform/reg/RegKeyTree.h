// The registry of this system: a tree of keys with named string values, kept
// in one file per user ($XDG_CONFIG_HOME/ondrivelia/registry.txt, else
// ~/.config/ondrivelia/registry.txt). Key paths are written as in Windows
// ("Software\Ondrivelia\Kvt7App\Section") and compared without regard to case.
// Every change rewrites the file through a temporary file and a rename,
// holding a lock on "registry.txt.lock" beside it from its read to the
// rename, so that changes made at once by several processes all stay.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RegKeyTree {
public:
  // The per-user tree (the file named above).
  static RegKeyTree& User();
  explicit RegKeyTree(std::string filePath);

  std::optional<std::u16string> GetValue(const std::u16string& keyPath, const std::u16string& name);
  bool SetValue(const std::u16string& keyPath, const std::u16string& name, const std::u16string& value);
  bool DeleteValue(const std::u16string& keyPath, const std::u16string& name);
  // Deletes the key, its values and every key below it.
  bool DeleteKey(const std::u16string& keyPath);
  // name=value pairs of a key, in stored order.
  std::vector<std::pair<std::u16string, std::u16string>> Values(const std::u16string& keyPath);
  const std::string& FilePath() const { return m_path; }

private:
  struct Entry {
    std::u16string key, name, value;
  };
  // The file as it is now; `fresh` reads it again whatever its stamp says.
  void Load(bool fresh = false);
  bool Save();
  int Find(const std::u16string& keyPath, const std::u16string& name) const;

  std::string m_path;
  std::mutex m_lock;
  std::vector<Entry> m_entries;
  bool m_loaded = false;
  long long m_stamp = -1;
};
