// KvtBaseParser: the target stack, the element events and the picture files
// named in a document. The style readers are style/StyleXmlRead.cpp.
#include "doc/KvtBaseParser.h"

#include <filesystem>
#include <system_error>

#include "doc/BlockFile.h"
#include "doc/KvtBase.h"
#include "doc/XmlPictures.h"
#include "util/HxFileBase.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"
#include "util/HxRoad.h"

KvtBaseParser::KvtBaseParser(int defaultResult) : m_nDefaultResult(defaultResult) {}

KvtBaseParser::~KvtBaseParser() = default;

int KvtBaseParser::ParseFileBytes(CFile* file, int length, int* parsed) {
  if (parsed) *parsed = 0;
  if (!file || length < 0) return 0;
  const uint64_t remaining = DocRemaining(file);
  const uint64_t count = length == 0 ? remaining : static_cast<uint64_t>(length);
  // The XML parser's own ceiling on a text held whole.
  constexpr uint64_t kMaxBytes = 1ull << 30;
  if (count > remaining || count > kMaxBytes) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  if (!DocReadExact(file, bytes.data(), bytes.size())) return 0;
  SetDocPath(file->GetFilePath());
  const int result = HxXmlLoadBuffer(this, bytes.data(), bytes.size());
  if (parsed) *parsed = result;
  return 1;
}

// ---- targets and states ------------------------------------------------------------

void KvtBaseParser::PushTarget(KvtBase* document) {
  if (!document) return;
  m_targets.push_back(document);
  m_depths.push_back(m_nDepth);
}

void KvtBaseParser::PopTarget() {
  if (!m_targets.empty()) m_targets.pop_back();
  if (!m_depths.empty()) m_depths.pop_back();
}

int KvtBaseParser::PushState(int state) {
  m_states.push_back(state);
  return static_cast<int>(m_states.size()) - 1;
}

void KvtBaseParser::PopState() {
  if (!m_states.empty()) m_states.pop_back();
}

// ---- events ------------------------------------------------------------------------

int KvtBaseParser::OnStartElement(COXParserElement* element, int depth) {
  m_nDepth = depth;
  if (KvtBase* target = TopTarget()) target->OnXmlStart(element, this);
  return 0;
}

int KvtBaseParser::OnElement(COXParserElement* element, int depth) {
  m_nDepth = depth;
  if (KvtBase* target = TopTarget()) return target->OnXmlElement(element, this);
  return m_nDefaultResult;
}

void KvtBaseParser::OnEndElement(COXParserElement* element, int depth) {
  m_nDepth = depth;
  if (!m_depths.empty() && m_depths.back() >= depth) {
    // The element during whose start the top target was pushed has ended.
    if (KvtBase* closing = TopTarget()) closing->OnXmlClose(this);
    PopTarget();
  }
  if (KvtBase* target = TopTarget()) target->OnXmlEnd(element, this);
}

// ---- picture files -----------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

bool ClimbsUp(const std::u16string& name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(u"\\/", start);
    if (end == std::u16string::npos) end = name.size();
    if (name.compare(start, end - start, u"..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// The absolute, lexically normal system path of a stored path.
fs::path SystemPath(const std::u16string& stored) {
  std::string os = HxOsPath(stored);
  if (os.empty()) return {};
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(os), ec);
  if (ec) return {};
  return p.lexically_normal();
}

// Links are followed too (the road's containment test): none leads out.
bool IsInside(const fs::path& candidate, const fs::path& folder) {
  return !candidate.empty() && !folder.empty() && HxRoadInside(candidate.string(), folder.string());
}

}  // namespace

std::u16string KvtBaseParser::ResolvePath(const std::u16string& text) const {
  std::u16string name = text;
  HxTrim(name);
  if (name.empty() || m_strDocPath.empty() || ClimbsUp(name)) return {};
  // Pictures are local files beside a local document.
  if (HxUrlScheme(m_strDocPath.c_str()) != 1 || HxUrlScheme(name.c_str()) != 1) return {};
  HxPathParts doc(m_strDocPath.c_str());
  std::u16string folder = doc.GetFolder();
  if (folder.empty()) folder = u"./";
  std::u16string full = HxCombinePath(name.c_str(), m_strDocPath.c_str());
  if (full.empty()) return {};
  // Whatever the name's form (relative, rooted, with a drive or a share), the
  // file it reaches must lie in the document's folder.
  if (!IsInside(SystemPath(full), SystemPath(folder))) return {};
  return full;
}

StyleBlock KvtBaseParser::LoadBitmapFile(const COXParserElement* element) const {
  const std::u16string path = ResolvePath(HxXmlElementText(element));
  const KvtPictureHooks hooks = KvtGetPictureHooks();
  if (path.empty() || !hooks.load) return {};
  // The very file checked, opened beneath the document's folder: never
  // through a link swapped in on the way since, never a file of several hard links.
  std::u16string folder = HxPathParts(m_strDocPath.c_str()).GetFolder();
  if (folder.empty()) folder = u"./";
  const HxRoadFile file =
      HxRoadOpenInside(SystemPath(path).string(), HxRoadCanonical(SystemPath(folder).string()), HxRoadPurpose::kReadPicture);
  std::vector<uint8_t> dib;
  if (!file || !hooks.load(file.WidePath(), dib)) return {};
  StyleBlock block = StyleBlock::Adopt(std::move(dib));
  if (!block.IsDib() || block.Size() < sizeof(BITMAPINFOHEADER)) return {};
  return block;
}
