// The ".navzz" layer archive through minizip.
#include "layer/io/LayerZip.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "doc/DocError.h"
#include "doc/KvtFileReplace.h"
#include "layer/KvtLayer.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxFileOps.h"
#include "util/HxFileTemp.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

void SetError(int* error, int code) {
  if (error) *error = code;
}

bool HasExtension(const std::u16string& path, const char16_t* ext) {
  const std::u16string_view e(ext);
  return path.size() >= e.size() && HxEqualsNoCase(std::u16string_view(path).substr(path.size() - e.size()), e);
}

struct UnzipCloser {
  unzFile f;
  ~UnzipCloser() {
    if (f) unzClose(f);
  }
};

// Copies the current member into the file; false on any error, or as soon as
// the member passes maxBytes (the piece that passes it is not written).
bool CopyMember(unzFile zip, const std::string& target, uint64_t maxBytes) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  FILE* out = std::fopen(target.c_str(), "wb");
  bool ok = out != nullptr;
  std::vector<char> buffer(kChunk);
  uint64_t total = 0;
  while (ok) {
    const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n == 0) break;
    total += n > 0 ? static_cast<uint64_t>(n) : 0;
    ok = n > 0 && total <= maxBytes && std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
  }
  // A member whose checksum does not match fails here.
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
  if (out && std::fclose(out) != 0) ok = false;
  return ok;
}

}  // namespace

KvtLayerZipMember::~KvtLayerZipMember() { Remove(); }

uint64_t KvtLayerZipMember::MemberCap(uint64_t archiveBytes) {
  int64_t mb = HxConfGetInt64(u"LayerZip", u"MaxMemberMB", kDefaultMaxMemberMB);
  if (mb <= 0 || mb > (int64_t{1} << 40)) mb = kDefaultMaxMemberMB;
  const uint64_t setting = static_cast<uint64_t>(mb) << 20;
  const uint64_t byRatio =
      archiveBytes > UINT64_MAX / kMemberRatio ? UINT64_MAX : std::max(archiveBytes * kMemberRatio, kMinMemberCap);
  return std::min(setting, byRatio);
}

void KvtLayerZipMember::Remove() {
  if (!m_strPath.empty()) KvtRemoveFile(m_strPath);
  m_strPath.clear();
}

int KvtLayerZipMember::Extract(const std::u16string& archivePath, uint64_t maxBytes) {
  Remove();
  m_strMember.clear();
  m_bXml = 0;
  const std::string os = HxOsPath(archivePath);
  if (os.empty()) return 0;
  struct stat st {};
  if (::stat(os.c_str(), &st) != 0) return 0;
  const uint64_t cap = std::min(maxBytes ? maxBytes : UINT64_MAX, MemberCap(static_cast<uint64_t>(st.st_size)));
  UnzipCloser zip{unzOpen64(os.c_str())};
  if (!zip.f) return 0;
  unz_global_info64 info{};
  if (unzGetGlobalInfo64(zip.f, &info) != UNZ_OK || unzGoToFirstFile(zip.f) != UNZ_OK) return 0;
  // Exactly one file; folder entries do not count.
  int files = 0;
  unz_file_pos chosen{};
  std::string name;
  do {
    char raw[1024] = {};
    unz_file_info64 fi{};
    if (unzGetCurrentFileInfo64(zip.f, &fi, raw, sizeof raw - 1, nullptr, 0, nullptr, 0) != UNZ_OK) return 0;
    const std::string entry(raw);
    if (!entry.empty() && (entry.back() == '/' || entry.back() == '\\')) continue;
    if (++files > 1) return 0;
    if (fi.uncompressed_size > cap) return 0;  // declared too large: nothing is written
    unzGetFilePos(zip.f, &chosen);
    name = entry;
  } while (unzGoToNextFile(zip.f) == UNZ_OK);
  if (files != 1 || unzGoToFilePos(zip.f, &chosen) != UNZ_OK) return 0;
  m_strMember = HxUtf8DecodeString(name);
  m_bXml = KvtLayerIsXmlPath(m_strMember);
  // The member's own path only tells its form; the file is ours.
  const std::u16string temp = HxMakeTempFile(u"navzz-", m_bXml ? u".navex" : u".nav");
  if (temp.empty()) return 0;
  m_strPath = temp;
  if (!CopyMember(zip.f, HxOsPath(temp), cap)) {
    Remove();
    return 0;
  }
  return 1;
}

int KvtLayerIsZipPath(const std::u16string& path) { return HasExtension(path, u".navzz") ? 1 : 0; }
int KvtLayerIsXmlPath(const std::u16string& path) { return HasExtension(path, u".navex") ? 1 : 0; }

int KvtLayerLoadZip(KvtLayer& layer, const std::u16string& path, int* error, HxProgress* progress) {
  KvtLayerZipMember member;
  if (!member.Extract(path)) {
    SetError(error, KvtErrOpen);
    return 0;
  }
  const BOOL loaded =
      member.IsXml() ? static_cast<KvtBase&>(layer).ReadXml(member.GetPath(), error, progress) : layer.LoadFile(member.GetPath(), error, progress);
  return loaded ? 1 : 0;
}

namespace {

// Writes `source` as the archive's only member `entry` into `target`.
bool WriteArchive(const std::u16string& target, const std::u16string& source, const std::string& entry) {
  FILE* in = std::fopen(HxOsPath(source).c_str(), "rb");
  if (!in) return false;
  zipFile zip = zipOpen64(HxOsPath(target).c_str(), APPEND_STATUS_CREATE);
  bool ok = zip != nullptr;
  zip_fileinfo fi{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  fi.tmz_date.tm_sec = static_cast<unsigned>(local.tm_sec);
  fi.tmz_date.tm_min = static_cast<unsigned>(local.tm_min);
  fi.tmz_date.tm_hour = static_cast<unsigned>(local.tm_hour);
  fi.tmz_date.tm_mday = static_cast<unsigned>(local.tm_mday);
  fi.tmz_date.tm_mon = static_cast<unsigned>(local.tm_mon);
  fi.tmz_date.tm_year = static_cast<unsigned>(local.tm_year + 1900);
  // Bit 11: the name is UTF-8.
  ok = ok && zipOpenNewFileInZip4_64(zip, entry.c_str(), &fi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                     0, 0, 1 << 11, 1) == ZIP_OK;
  std::vector<char> buffer(kChunk);
  while (ok) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n == 0) break;
    ok = zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(n)) == ZIP_OK;
  }
  ok = ok && !std::ferror(in);
  if (zip) {
    if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
    if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  }
  std::fclose(in);
  return ok;
}

}  // namespace

int KvtLayerSaveZip(KvtLayer& layer, const std::u16string& path, int* error, HxProgress* progress,
                    const std::u16string& memberExtension) {
  const bool xml = KvtLayerIsXmlPath(memberExtension) != 0;
  const std::u16string member = HxMakeTempFile(u"navzz-", xml ? u".navex" : u".nav");
  const std::u16string archive = path.empty() ? std::u16string() : KvtMakeTempFileFor(path, false);
  auto cleanUp = [&] {
    if (!member.empty()) KvtRemoveFile(member);
    if (!archive.empty()) KvtRemoveFile(archive);
  };
  if (member.empty() || archive.empty()) {
    cleanUp();
    SetError(error, KvtErrCreate);
    return 0;
  }
  // The layer keeps its own path whatever the member's save records.
  const std::u16string ownPath = layer.GetPathNameRaw();
  const BOOL written = xml ? layer.KvtBase::SaveXml(member, error, progress, 0)
                           : layer.SaveFile(member, nullptr, 0, error, progress);
  if (layer.GetPathNameRaw() != ownPath) layer.SetPathName(ownPath);
  if (!written) {
    cleanUp();
    return 0;
  }
  HxPathParts parts(path.c_str());
  std::u16string name = parts.Name();
  if (name.empty()) name = u"layer";
  const std::string entry = HxUtf8EncodeString(name + (xml ? u".navex" : u".nav"));
  if (!WriteArchive(archive, member, entry)) {
    cleanUp();
    SetError(error, KvtErrCreate);
    return 0;
  }
  KvtRemoveFile(member);
  KvtKeepFileAccess(path, archive);
  if (!KvtPlaceFile(archive, path)) {
    KvtRemoveFile(archive);
    SetError(error, KvtErrRename);
    return 0;
  }
  return 1;
}
