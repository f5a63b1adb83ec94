// The ".navzz" layer archive through the zip reader.
#include "layer/io/LayerFiles.h"
#include "layer/io/LayerZip.h"

#include <algorithm>
#include <vector>

#include "doc/DocError.h"
#include "doc/KvtFileReplace.h"
#include "layer/KvtLayer.h"
#include "util/HxEncoding.h"
#include "util/HxFileTemp.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/HxZipExtract.h"

namespace {

void SetError(int* error, int code) {
  if (error) *error = code;
}

// Compares the last characters of the path, so "a.NAVZZ" (7 characters against 6) is compared from
// index 1 and matches. The length test must come first: for a shorter path the unsigned
// subtraction would wrap and substr would throw.
bool HasExtension(const std::u16string& path, const char16_t* ext) {
  const std::u16string_view e(ext);
  return path.size() >= e.size() && HxEqualsNoCase(std::u16string_view(path).substr(path.size() - e.size()), e);
}

}  // namespace

KvtLayerZipMember::~KvtLayerZipMember() { Remove(); }

uint64_t KvtLayerZipMember::MemberCap(uint64_t archiveBytes) { return HxZipExtract::MemberCap(archiveBytes); }

// Clearing the path makes a second call do nothing, so Extract and the destructor can both call
// it. The member name and form stay set.
void KvtLayerZipMember::Remove() {
  if (!m_strPath.empty()) KvtRemoveFile(m_strPath);
  m_strPath.clear();
}

int KvtLayerZipMember::Extract(const std::u16string& archivePath, uint64_t maxBytes) {
  // An object may be used again: the file of the previous extraction goes first, and GetPath is
  // empty until a new one is made.
  Remove();
  m_strMember.clear();
  m_bXml = 0;
  HxZipExtract zip;
  if (zip.Open(archivePath) <= 0) return 0;
  if (maxBytes) zip.LimitInflated(maxBytes);
  std::vector<std::u16string> names;
  zip.ListEntries(names);
  // Exactly one file; folder entries do not count.
  std::u16string name;
  int files = 0;
  for (const std::u16string& entry : names) {
    if (!entry.empty() && entry.back() == u'/') continue;
    // The second file ends the search before anything is extracted.
    if (++files > 1) return 0;
    name = entry;
  }
  if (files != 1) return 0;
  m_strMember = zip.StoredName(name);
  m_bXml = KvtLayerIsXmlPath(m_strMember);
  // The member's own path only tells its form; the file is ours.
  const std::u16string temp = HxMakeTempFile(u"navzz-", m_bXml ? u".navex" : u".nav");
  if (temp.empty()) return 0;
  // Recorded before the extraction, so that Remove deletes a partly written file when it fails.
  m_strPath = temp;
  if (!zip.ExtractEntryTo(name, temp)) {
    Remove();
    return 0;
  }
  return 1;
}

int KvtLayerIsZipPath(const std::u16string& path) { return HasExtension(path, u".navzz") ? 1 : 0; }
int KvtLayerIsXmlPath(const std::u16string& path) { return HasExtension(path, u".navex") ? 1 : 0; }

int KvtLayerLoadZip(KvtLayer& layer, const std::u16string& path, int* error, HxProgress* progress) {
  // Owns the temporary file, which must last until the layer is read; it is deleted on return,
  // whether or not the load succeeds.
  KvtLayerZipMember member;
  if (!member.Extract(path)) {
    SetError(error, KvtErrOpen);
    return 0;
  }
  const BOOL loaded =
      member.IsXml() ? static_cast<KvtBase&>(layer).ReadXml(member.GetPath(), error, progress)
                     : LoadFile(layer, member.GetPath(), error, progress);
  return loaded ? 1 : 0;
}

int KvtLayerSaveZip(KvtLayer& layer, const std::u16string& path, int* error, HxProgress* progress,
                    const std::u16string& memberExtension) {
  const bool xml = KvtLayerIsXmlPath(memberExtension) != 0;
  const std::u16string member = HxMakeTempFile(u"navzz-", xml ? u".navex" : u".nav");
  // An empty target path leaves this name empty too, which ends below in KvtErrCreate.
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
                           : SaveFile(layer, member, nullptr, 0, error, progress);
  if (layer.GetPathNameRaw() != ownPath) layer.SetPathName(ownPath);
  // The error code is the one the layer's writer has set.
  if (!written) {
    cleanUp();
    return 0;
  }
  HxPathParts parts(path.c_str());
  std::u16string name = parts.Name();
  // A target without a name part gives the entry "layer.nav" or "layer.navex".
  if (name.empty()) name = u"layer";
  const std::string entry = HxUtf8EncodeString(name + (xml ? u".navex" : u".nav"));
  if (!HxZipWriteSingle(archive, member, entry)) {
    cleanUp();
    SetError(error, KvtErrCreate);
    return 0;
  }
  KvtRemoveFile(member);
  // Must run before the new archive takes the path, while the old file is still there to take the
  // access from.
  KvtKeepFileAccess(path, archive);
  if (!KvtPlaceFile(archive, path)) {
    KvtRemoveFile(archive);
    SetError(error, KvtErrRename);
    return 0;
  }
  return 1;
}
