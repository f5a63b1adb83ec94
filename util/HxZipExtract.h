// The one zip reader: KMZ files, the background map's KMZ links and packed
// document files (an ordinary document stored as the single entry of an
// archive whose extension ends in "ZZ", or ".ATAV").
//
// Entries are extracted into a folder of the extractor's own (made with
// mode 0700 under the temporary folder when first needed), never by the
// names the archive gives alone: a name loses any drive, leading slashes and
// every part up to a ".." segment. Inflated bytes are counted as they come:
// an archive gives at most kMaxEntries entries and MemberCap of its size in
// all; symbolic-link entries are refused. With the delete flag set the
// extractor removes what it extracted, and its folder, when it goes; with
// the flag at 0 the files stay and the owner removes the folder (Folder())
// when done.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFile;

class HxZipExtract {
public:
  HxZipExtract();
  ~HxZipExtract();
  HxZipExtract(const HxZipExtract&) = delete;
  HxZipExtract& operator=(const HxZipExtract&) = delete;

  // The number of entries (> 0), the archive kept open; 0 when it cannot be
  // opened, holds no entry or more than kMaxEntries (it is then closed).
  int Open(const std::u16string& path, const char* password = nullptr);
  // The archive of an open file descriptor (the extractor opens its own).
  int OpenHandle(int fd, const char* password = nullptr);
  void Close();
  // Lowers the open archive's cap on inflated bytes.
  void LimitInflated(uint64_t bytes) { m_cap = std::min(m_cap, bytes); }
  // Appends every entry's reduced name in archive order; the entry count.
  int ListEntries(std::vector<std::u16string>& names);
  // The name of the entry as the archive stores it; empty when none.
  std::u16string StoredName(const std::u16string& name) const;
  // Extracts the entry (names compared without regard to case) into the
  // extractor's folder under a free name; 1 with its full path.
  int ExtractEntry(const std::u16string& name, std::u16string& outPath);
  // Extracts the entry to the target path (not recorded, never deleted).
  int ExtractEntryTo(const std::u16string& name, const std::u16string& target);
  // Every entry into the extractor's folder; an entry ending in ".zip" is
  // opened and extracted in turn while depth > 0 (at most kMaxNesting).
  // 1 when all entries were extracted.
  int ExtractAllEntries(std::vector<std::u16string>& out, int depth);

  // The extractor's folder (with its trailing slash), made when first asked.
  const std::u16string& Folder();
  // The reduced form of an entry name.
  static std::u16string ReduceName(const std::u16string& name);
  // The most an archive of `archiveBytes` bytes may inflate to in all:
  // kMemberRatio times the archive (at least kMinMemberCap), never more
  // than the setting "LayerZip" "MaxMemberMB" (1024 by default).
  static uint64_t MemberCap(uint64_t archiveBytes);
  static constexpr uint64_t kMemberRatio = 128;
  static constexpr uint64_t kMinMemberCap = uint64_t{1} << 20;
  static constexpr int64_t kDefaultMaxMemberMB = 1024;
  static constexpr int kMaxEntries = 10000;
  static constexpr int kMaxNesting = 2;

  int m_bDeleteFiles = 1;
  std::vector<std::u16string> m_arrRecorded;

private:
  struct Entry {
    std::string raw;         // the name as stored
    std::u16string reduced;  // as listed
    bool folder = false;
    bool link = false;
  };
  int OpenOs(const std::string& osPath, uint64_t archiveBytes, const char* password);
  bool GoTo(size_t index);
  bool InflateTo(size_t index, const std::string& osTarget, bool exclusive);
  const Entry* Find(const std::u16string& name, size_t& index) const;
  // Extracts entry `index` under a free name in the folder and records it.
  int ExtractAt(size_t index, std::u16string& outPath);

  void* m_hZip = nullptr;
  std::string m_password;
  bool m_hasPassword = false;
  std::vector<Entry> m_entries;
  uint64_t m_cap = 0;
  uint64_t m_inflated = 0;
  std::u16string m_folder;
};

// A packed document file: its extension, upper-cased, is longer than three
// characters and ends in "ZZ", or is ".ATAV".
bool HxIsPackedPath(const std::u16string& path);
// The only entry of a packed file, extracted and opened for reading; null
// when it is no archive, holds several entries or fails. The file must go
// before the extractor.
std::unique_ptr<CFile> OpenZZFile(HxZipExtract& extractor, const std::u16string& path,
                                  const char* password = nullptr);
// Packs a written plain file as the single entry of an archive (written
// beside it and renamed into place) and deletes the plain file; 1 on
// success, 0 with the plain file and any archive already there left as
// they were.
int PackZZFile(const std::u16string& source, const std::u16string& archive);
// Writes `source` as the only entry `entry` (UTF-8) of a new archive at
// `target`; true on success.
bool HxZipWriteSingle(const std::u16string& target, const std::u16string& source, const std::string& entry);
