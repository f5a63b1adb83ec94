// The quick-shape members of "KvtSv1.AutoEx": texts and files read into sets
// and merged, removals, reordering, item locks, export, the local set and the
// quick-shape render parameters. The inquiry is QShapeInquiry.cpp.
#include "server/QShapeMethods.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "doc/KvtBaseParser.h"
#include "platform/crypt/CryptDigest.h"
#include "project/KvtMgr.h"
#include "server/MgrCacheServ.h"
#include "server/QSCache.h"
#include "server/ServerLog.h"
#include "server/ServerModule.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/HxEncoding.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/HxXmlParser.h"
#include "util/net/HxOpenUrl.h"
#include "util/HxRoad.h"

namespace {

constexpr const char16_t* kStandAloneTitle = u"クイックシェイプ";

// The parser of page texts: counts and depth bounded, the rest refused.
class PageTextParser : public KvtBaseParser {
public:
  PageTextParser() : KvtBaseParser(1) {}
  int OnStartElement(COXParserElement* element, int depth) override {
    if (m_refused || depth > kQShapeMaxDepth) {
      m_refused = true;
      return 1;  // its content is skipped
    }
    return KvtBaseParser::OnStartElement(element, depth);
  }
  int OnElement(COXParserElement* element, int depth) override {
    if (m_refused || ++m_elements > kQShapeMaxElements) {
      m_refused = true;
      return 1;  // dropped unread
    }
    return KvtBaseParser::OnElement(element, depth);
  }
  bool Refused() const { return m_refused; }

private:
  int m_elements = 0;
  bool m_refused = false;
};

bool HasDoctype(const std::u16string& decoded) {
  for (size_t at = decoded.find(u"<!"); at != std::u16string::npos; at = decoded.find(u"<!", at + 2))
    if (HxCompareNoCase(std::u16string_view(decoded).substr(at, 9), u"<!DOCTYPE") == 0) return true;
  return false;
}

void QsLog(const QShapeHolder& h, int level, const std::u16string& text) {
  if (h.log) h.log(level, text);
}

// A page text read into a new set, with the member's two log lines (the
// text, then its byte length and the number of elements read).
std::unique_ptr<KvtQShape> QsReadLogged(const QShapeHolder& h, const char16_t* member, const std::u16string& text) {
  if (text.empty()) return nullptr;
  int bytes = 0;
  std::unique_ptr<KvtQShape> temp = QShapeReadText(text, &bytes);
  QsLog(h, 25, HxFormat(u"%s::%s", member, text.c_str()));
  QsLog(h, 25, HxFormat(u"%s nLen=%d Elm=%d", member, bytes, temp ? temp->GetElmCount() : 0));
  return temp;
}

// An exclusive hold of the entry's use lock, or nothing for a stand-alone set.
std::unique_lock<std::shared_mutex> ChangeLock(QSCache* entry) {
  return entry ? std::unique_lock<std::shared_mutex>(entry->UseLock()) : std::unique_lock<std::shared_mutex>();
}

// Saves a set that has a file, and tells its entry the file's new time.
void SaveHeld(KvtQShape& set, QSCache* entry) {
  const std::u16string path = set.GetPathName();
  if (path.empty()) return;
  if (!set.Save(path)) {
    WriteLog(u"KvtQShape: save failed %s", path.c_str());
    if (entry) entry->SetUnsaved(true);
    return;
  }
  if (entry) entry->SetUnsaved(false);
  uint64_t time = 0;
  if (entry && MgrCacheFileTime(entry->GetCanonical(), &time)) entry->SetFileTime(time);
}

RenderParams* FindSetRenderParams(const QShapeHolder& h, const KvtQShape& set) {
  if (RenderParams* rp = set.FindRenderParams()) return rp;
  return h.project ? h.project->FindRenderParams(set.GetTitle().c_str()) : nullptr;
}

// Pattern elements of Type 81 whose RenderID is a 0-based index of the
// point-pattern list get the first key of that entry.
void PatternIndexesToKeys(const QShapeHolder& h, KvtQShape& temp) {
  RenderParams* rp = h.set ? FindSetRenderParams(h, *h.set) : nullptr;
  if (!rp) return;
  for (int i = 1; i <= temp.GetElmCount(); ++i) {
    QShapeElm* e = temp.GetElm(i);
    if (!e || !e->IsPat() || e->Type != 81) continue;
    auto& p = static_cast<QShapePat&>(*e);
    if (const _PNTPAT* entry = RenderParams::FindPntPat(rp, p.RenderID, 0)) p.RenderID = entry->Range0;
  }
}

// The position of the last valid element with the uID, 0 when none.
int FindByUid(const KvtQShape& set, int64_t uid) {
  for (int i = set.GetElmCount(); i >= 1; --i)
    if (const QShapeElm* e = set.GetElm(i); e && e->uID == uid) return i;
  return 0;
}

// A local set file the page may name: inside the project's folder tree or a
// data folder (the road's member-reading purpose), opened as the road checked
// it; not open when refused.
HxRoadFile LocalFileAllowed(const QShapeHolder& h, const std::u16string& path, int* refusal) {
  return HxRoadOpen(path, HxRoadPurpose::kReadMember, {h.project ? h.project->GetPathName() : std::u16string(), {}},
                    refusal);
}

}  // namespace

QSCache* QShapeEntry(QShapeHolder& h) {
  if (!h.set || !h.cache || h.cachedPath.empty() || h.own) return nullptr;
  return h.cache->FindQShapeCache(h.cachedPath.c_str(), h.serial);
}

std::unique_ptr<KvtQShape> QShapeReadText(const std::u16string& text, int* bytes) {
  if (bytes) *bytes = static_cast<int>(std::min<size_t>(text.size() * 2, INT32_MAX));
  if (text.empty() || text.size() * 2 > kQShapeMaxTextBytes) return nullptr;
  // The text's units as bytes, then two zero bytes; the first zero unit ends it.
  const size_t units = std::min(text.size(), text.find(u'\0'));
  std::vector<uint8_t> buffer(units * 2 + 16, 0);
  for (size_t i = 0; i < units; ++i) {
    buffer[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    buffer[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  const size_t n = units * 2;
  std::vector<uint8_t> probe(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
  HxXmlDetectEncoding(probe.data(), probe.size());
  if (HasDoctype(HxXmlToWide(probe.data(), probe.size()))) return nullptr;
  auto temp = std::make_unique<KvtQShape>();
  PageTextParser parser;
  parser.PushTarget(temp.get());
  HxXmlLoadBuffer(&parser, buffer.data(), n);
  if (parser.Refused() || temp->GetElmCount() == 0) return nullptr;
  return temp;
}

int QShapeAdd(QShapeHolder& h, const std::u16string& text, int flags) {
  if (!h.set) return 0;
  std::unique_ptr<KvtQShape> temp = QsReadLogged(h, u"addQShape", text);
  if (!temp) return 0;
  if (flags & 1) PatternIndexesToKeys(h, *temp);
  QSCache* entry = QShapeEntry(h);
  int taken = 0;
  {
    auto lock = ChangeLock(entry);
    taken = h.set->MergeElements(temp.get(), (flags >> 1) & 3);
    SaveHeld(*h.set, entry);
  }
  if (h.quickShapeSwitch) *h.quickShapeSwitch = 1;
  return taken;
}

int QShapeAddFile(QShapeHolder& h, const std::u16string& path, int flags) {
  if (!h.set || path.empty()) return 0;
  std::unique_ptr<CFile> file;
  const bool web = HxStartsWithNoCase(path, u"http://") || HxStartsWithNoCase(path, u"https://");
  if (web) {
    file.reset(HxOpenHttpFile(path.c_str()));
  } else if (path.find(u"://") != std::u16string::npos || HxStartsWithNoCase(path, u"ftp:")) {
    WriteLog(u"addQShapeFile: scheme refused %s", path.c_str());
    return 0;
  } else {
    int refusal = 0;
    const HxRoadFile local = LocalFileAllowed(h, path, &refusal);
    if (!local) {
      WriteLog(u"addQShapeFile: refused %s: %s", path.c_str(), HxRoadRefusalText(refusal));
      return 0;
    }
    file.reset(HxOpenReadFile(local.WidePath().c_str()));
  }
  if (!file) return 0;
  const uint64_t length = file->GetLength();
  if (length == 0 || length > kQShapeMaxTextBytes) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(length) + 16, 0);
  if (file->Read(bytes.data(), static_cast<unsigned>(length)) != length) return 0;
  file->Close();
  // Handed on as UTF-16 units, up to the first zero unit.
  std::u16string text((length + 1) / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return QShapeAdd(h, text, flags);
}

int QShapeRemove(QShapeHolder& h, int64_t uid) {
  if (!h.set) return 0;
  QSCache* entry = QShapeEntry(h);
  int found = 0;
  {
    auto lock = ChangeLock(entry);
    found = FindByUid(*h.set, uid);
    if (found) {
      h.set->RemoveElm(found, 1);
      SaveHeld(*h.set, entry);
    }
  }
  if (entry) entry->UnlockItem(uid);
  return found;
}

int QShapeCom(QShapeHolder& h, int command, int64_t uid) {
  if (!h.set) return 0;
  QSCache* entry = QShapeEntry(h);
  auto lock = ChangeLock(entry);
  const int found = FindByUid(*h.set, uid);
  if (!found || (command != 1 && command != 2)) return found;
  if (command == 1) h.set->MoveElmToEnd(found);
  else h.set->MoveElmToStart(found);
  SaveHeld(*h.set, entry);
  return found;
}

int QShapeLock(QShapeHolder& h, int64_t uid, int proc) {
  QSCache* entry = QShapeEntry(h);
  if (!entry) return 0;
  switch (proc) {
    case 0: return entry->IsItemLocked(uid);
    case 1: {
      const bool locked = entry->LockItem(uid);
      QsLog(h, 25, HxFormat(u"LockItem(%I64X) res:%d", static_cast<uint64_t>(uid), locked ? 1 : 0));
      return locked ? 1 : -1;
    }
    case 2: {
      const int removed = entry->UnlockItem(uid) ? 1 : 0;
      QsLog(h, 25, HxFormat(u"UnlockItem(%I64X) res:%d", static_cast<uint64_t>(uid), removed));
      return removed;
    }
    default: return 0;
  }
}

int64_t QShapeGetData(QShapeHolder& h, int64_t handle) {
  if (!h.set) return 0;
  HxMemFile file;
  {
    auto lock = ChangeLock(QShapeEntry(h));  // writing clears the modified flag
    h.set->WriteBinary(&file, nullptr, nullptr);
  }
  int64_t written = 0;
  if (file.GetLength() > 0 && h.writeHandle) written = h.writeHandle(handle, file.GetBufferPtr(), file.GetLength());
  if (written < 0) written = 0;
  QsLog(h, 25, HxFormat(u"getQShapeData %u byte", static_cast<unsigned>(std::min<int64_t>(written, UINT32_MAX))));
  return written;
}

int QShapeNumPat(QShapeHolder& h) {
  RenderParams* rp = h.set ? FindSetRenderParams(h, *h.set) : nullptr;
  return rp ? rp->GetPntPatCount() : 0;
}

std::u16string QShapeRenderHash(const QShapeHolder& h) { return h.renderHash; }

std::unique_ptr<RenderParams> QShapeLoadRenderParams(const char16_t* name) {
  const HxPathParts module(ServerModule::ModulePath().c_str());
  const std::u16string beside = module.GetFolder() + name + u".kvp";
  if (!ServerModule::ModulePath().empty()) {
    auto rp = std::make_unique<RenderParams>();
    if (rp->LoadFile(beside, nullptr, nullptr)) return rp;
  }
  return QShapeBuiltInRenderParams(name);
}

RenderParams* QShapeLocalRenderParams() {
  static std::once_flag once;
  static std::unique_ptr<RenderParams> params;
  std::call_once(once, [] { params = QShapeLoadRenderParams(u"QShapeLocal"); });
  return params.get();
}

std::u16string QShapeRenderDigest(RenderParams& params) {
  HxMemFile file;
  params.WriteBinary(&file, nullptr, nullptr);
  const std::vector<uint8_t> digest =
      CryptDigest::Of(CryptDigest::Sha1, file.GetBufferPtr(), static_cast<size_t>(file.GetLength()));
  std::u16string hex;
  for (uint8_t b : digest) hex += HxFormat(u"%02X", static_cast<unsigned>(b));
  return hex;
}

void QShapeNewStandAlone(QShapeHolder& h) {
  h.own = std::make_unique<KvtQShape>();
  h.own->SetTitle(kStandAloneTitle);
  h.set = h.own.get();
  h.cachedPath.clear();
  QsLog(h, 20, u"__NewQShape::QShape stand alone");
}

void QShapeSetupRender(QShapeHolder& h) {
  if (!h.project || !h.set) return;
  RenderParams* rp = h.project->FindRenderParams(h.set->GetTitle().c_str());
  if (!rp) {
    std::unique_ptr<RenderParams> loaded = QShapeLoadRenderParams(u"QShape");
    RenderParams* raw = loaded.get();
    if (loaded && h.project->AddRenderParams(loaded.get())) {
      loaded.release();  // the project owns it
      rp = raw;
      QsLog(h, 20, u"QShapeRender from resource");
    }
  }
  if (!rp) return;
  h.renderHash = QShapeRenderDigest(*rp);
  QsLog(h, 20, HxFormat(u"QShapeRender HASH:%s", h.renderHash.c_str()));
}

int QShapeSetNew(QShapeHolder& h) {
  QsLog(h, 20, u"setQShapeNew");
  if (h.cache && !h.cachedPath.empty() && !h.own) h.cache->ReleaseQShape(h.cachedPath.c_str(), h.serial);
  h.own.reset();
  h.set = nullptr;
  QShapeNewStandAlone(h);
  QShapeSetupRender(h);
  return 1;
}

int QShapeAddLocal(QShapeHolder& h, const std::u16string& text) {
  std::unique_ptr<KvtQShape> temp = QsReadLogged(h, u"addQShapeLocal", text);
  if (!temp) return 0;
  if (!h.local) h.local = std::make_unique<KvtQShape>();
  QShapeLocalRenderParams();
  const int taken = h.local->MergeElements(temp.get(), 3);
  if (h.quickShapeSwitch) *h.quickShapeSwitch = 1;
  return taken;
}

void QShapeRemoveLocal(QShapeHolder& h) { h.local.reset(); }
