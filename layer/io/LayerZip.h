// The ".navzz" layer file: a zip archive holding exactly one layer file (the
// binary image, or the XML form when the member's name ends in ".navex").
// Members are extracted under names of our own in the temporary folder, so a
// member's stored path never decides where anything is written.
#pragma once

#include <cstdint>
#include <string>

class HxProgress;
class KvtLayer;

// The only member of an archive, extracted to a temporary file that goes
// with the object.
class KvtLayerZipMember {
public:
  KvtLayerZipMember() = default;
  KvtLayerZipMember(const KvtLayerZipMember&) = delete;
  KvtLayerZipMember& operator=(const KvtLayerZipMember&) = delete;
  ~KvtLayerZipMember();

  // 1 when the archive holds exactly one file and it was extracted; 0 for a
  // missing or damaged archive, none or several members, or a member larger
  // than its cap unpacked (the temporary file is then gone). The cap is
  // MemberCap of the archive's size, and `maxBytes` when smaller (0: none).
  int Extract(const std::u16string& archivePath, uint64_t maxBytes = 0);
  // The temporary file (its extension is the member's ".navex" or ".nav").
  const std::u16string& GetPath() const { return m_strPath; }
  // The member's name as stored in the archive.
  const std::u16string& GetMemberName() const { return m_strMember; }
  // 1 when the member holds the XML form.
  int IsXml() const { return m_bXml; }

  // The most a member of an archive of `archiveBytes` bytes may unpack to:
  // kMemberRatio times the archive (at least kMinMemberCap), and never more
  // than the setting "LayerZip" "MaxMemberMB" (1024 by default).
  static uint64_t MemberCap(uint64_t archiveBytes);
  static constexpr uint64_t kMemberRatio = 128;
  static constexpr uint64_t kMinMemberCap = uint64_t{1} << 20;
  static constexpr int64_t kDefaultMaxMemberMB = 1024;

private:
  void Remove();
  std::u16string m_strPath;
  std::u16string m_strMember;
  int m_bXml = 0;
};

// 1 when the path's extension is ".navzz" (".navex" for the second), without
// regard to ASCII case.
int KvtLayerIsZipPath(const std::u16string& path);
int KvtLayerIsXmlPath(const std::u16string& path);

// Loads the layer from the archive's only member: the XML form through
// KvtBase::ReadXml, the binary image through the layer's LoadFile. 1 or 0
// with the reader's error code (100 when the archive gives no member).
int KvtLayerLoadZip(KvtLayer& layer, const std::u16string& path, int* error, HxProgress* progress);

// Saves the layer as an archive of one member named after the archive with
// `memberExtension` (".nav": the binary image through SaveFile; ".navex": the
// XML form): written to a temporary file beside the target and renamed over
// it. 1 or 0 with the error code (101 cannot write, 111 final rename failed).
int KvtLayerSaveZip(KvtLayer& layer, const std::u16string& path, int* error, HxProgress* progress,
                    const std::u16string& memberExtension = u".nav");
