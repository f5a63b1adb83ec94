// KvtBase: the XML form (reading through KvtBaseParser, writing through
// SaveXml with the class's body writer) and deferred loading.
#include "doc/KvtBaseXml.h"

#include <memory>

#include "doc/KvtBase.h"
#include "doc/KvtBaseParser.h"
#include "doc/KvtFileReplace.h"
#include "doc/KvtKeyList.h"
#include "util/HxFileOps.h"
#include "util/HxFileSearch.h"
#include "util/HxNotify.h"
#include "util/EngineServices.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"
#include "util/HxFile.h"
#include "util/HxXmlWriter.h"

namespace {

// A hook that is not installed is reported, and the null is still handed back, so the caller has
// to test the result before calling it.
KvtMgrPathHook MgrPathService() {
  const KvtMgrPathHook hook = EngineGetServices().MgrPath;
  if (!hook) EngineServiceMissing("MgrPath");
  return hook;
}

// Callers may pass no error pointer; the code is then dropped.
void SetError(int* error, int code) {
  if (error) *error = code;
}

// SaveXml flags.
enum : unsigned {
  // The two low bits choose the encoding: Shift-JIS wins when both are set, and neither means
  // UTF-8. The others combine freely, so 0x101 is UTF-16 with NoRenderParams.
  kSaveXmlUtf16 = 0x1,
  kSaveXmlShiftJis = 0x2,
  kSaveXmlNoRenderParams = 0x100,
  kSaveXmlNoDispMode = 0x200,
  kSaveXmlNoSysPal = 0x400,
};

// Has to run before WriteHeader. The path given is that of the final file, not of the temporary
// one being written.
void SetUpWriter(HxXmlWriter& writer, CFile* file, const std::u16string& path, unsigned flags) {
  if (flags & kSaveXmlNoRenderParams) writer.SetMappedId(u"NoRenderParams", 1);
  if (flags & kSaveXmlNoDispMode) writer.SetMappedId(u"NoDispMode", 1);
  if (flags & kSaveXmlNoSysPal) writer.SetMappedId(u"NoSysPal", 1);
  writer.SetIndentChar(u' ');
  if (flags & kSaveXmlShiftJis) {
    writer.SetEncoding(HXXML_ENC_SJIS);
  } else if (flags & kSaveXmlUtf16) {
    writer.SetEncoding(HXXML_ENC_UTF16);
    // The little-endian byte order mark goes straight to the file, before the writer is attached,
    // so it precedes all text.
    static const unsigned char kMark[2] = {0xFF, 0xFE};
    file->Write(kMark, sizeof kMark);
  } else {
    writer.SetEncoding(HXXML_ENC_UTF8);
  }
  writer.SetFileName(path);
  writer.SetFile(file);
}

}  // namespace


// ---- reading ------------------------------------------------------------------------

BOOL KvtBase::ReadXmlFromFile(CFile* file, int length, HxProgress* progress) {
  // A positive length limits the read; zero or less means the rest of the file. At position 200 of
  // a 1000-byte file that is 800 bytes.
  if (!file) return FALSE;
  KvtBaseParser parser(1);
  parser.SetProgress(progress);
  parser.PushTarget(this);
  try {
    parser.SetDocPath(file->GetFilePath());
    uint64_t bytes = length > 0 ? static_cast<uint64_t>(length) : 0;
    if (bytes == 0) {
      const uint64_t total = file->GetLength(), at = file->GetPosition();
      // The sizes are unsigned: without this test a position past the end would wrap to a huge
      // count.
      if (at >= total) return FALSE;
      bytes = total - at;
    }
    return HxXmlLoadFile(&parser, file, bytes) ? TRUE : FALSE;
  } catch (const CFileException&) {
    return FALSE;
  }
}

// A failed load says why: 100 the file does not open, 102 it does not read,
// 9 the progress object stopped it, 1003 the text is not well-formed (or a
// parser limit refused it).
BOOL KvtBase::ReadXml(const std::u16string& path, int* error, HxProgress* progress) {
  // The code is cleared first, so a caller never sees a stale one after success.
  SetError(error, KvtErrNone);
  KvtBaseParser parser(1);
  parser.SetProgress(progress);
  parser.PushTarget(this);
  parser.SetDocPath(path);
  // Opened like any document file (URLs included); the first bytes decide
  // the text encoding.
  std::unique_ptr<CFile> file(path.empty() ? nullptr : HxOpenReadFile(path.c_str()));
  if (!file) {
    SetError(error, KvtErrOpen);
    return FALSE;
  }
  try {
    const int parsed = parser.ParseFile(file.get());
    // Closing stays inside the try block, so a failure here also counts as a read error.
    file->Close();
    if (parsed) return TRUE;
  } catch (const CFileException&) {
    SetError(error, KvtErrRead);
    return FALSE;
  }
  // The parser's result only says that it failed; the progress object tells a stop from bad text.
  SetError(error, progress && progress->IsCancelled() ? KvtErrStopped : KvtErrBadBlock);
  return FALSE;
}

// ---- writing ------------------------------------------------------------------------

BOOL KvtBase::SaveXml(const std::u16string& path, int* error, HxProgress* progress, unsigned flags) {
  // The text goes to a temporary file that replaces the target only when complete, so earlier
  // failures leave the old file alone. The error code is written on failure only.
  const std::u16string temp = path.empty() ? std::u16string() : KvtMakeTempFileFor(path, false);
  std::unique_ptr<CFile> file(temp.empty() ? nullptr : HxOpenWriteFile(temp.c_str()));
  if (!file) {
    // Making the temporary name already created an empty file, which must go when it cannot be
    // opened.
    if (!temp.empty()) KvtRemoveFile(temp);
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  BOOL body = FALSE;
  try {
    HxXmlWriter writer;
    SetUpWriter(writer, file.get(), path, flags);
    writer.WriteHeader();
    body = WriteXmlBody(&writer, 0, progress);
    writer.WriteGeneratedBy(u"KVT", 0);
    writer.WriteText(0, std::u16string());
    // Closed explicitly within the try block, so that a failure on closing stops the save before
    // the replacement.
    file->Close();
  } catch (const CFileException&) {
    file.reset();
    KvtRemoveFile(temp);
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  file.reset();
  // A body writer that returns FALSE ends the save with KvtErrNone, so callers must check the
  // return value and not just the code.
  if (!body) {
    KvtRemoveFile(temp);
    SetError(error, KvtErrNone);
    return FALSE;
  }
  // The temporary file was made private; the new file gets the old one's access.
  KvtKeepFileAccess(path, temp);
  if (!KvtPlaceFile(temp, path)) {
    SetError(error, KvtErrRename);  // the temporary file keeps the text
    return FALSE;
  }
  return TRUE;
}

// The element stands at the given depth and its pairs one level deeper.
BOOL WriteKeyListXml(const KvtBase& document, HxXmlWriter* writer, int depth) {
  return writer ? document.KeyList().WriteKeyListXml(writer, depth) : FALSE;
}

BOOL ReadKeyListXml(KvtBase& document, const COXParserObject* element) {
  return element ? document.KeyList().ReadKeyListXml(element) : FALSE;
}

// ---- deferred loading -------------------------------------------------------------------

BOOL KvtBase::LoadDeferred(int, HxProgress* progress) {
  // Works only from the deferred state, which is left for the loading state before LoadFile runs
  // and restored when it fails, so the load can be tried again.
  const std::u16string stored = GetPathName();
  if (m_nLoadState != KvtLoadDeferred || stored.empty()) return FALSE;
  std::u16string path = stored;
  if (KvtMgr* mgr = GetMgr()) {
    const KvtMgrPathHook hook = MgrPathService();
    // Without a project, a hook or a base path, the stored path is used unchanged.
    const std::u16string base = hook ? hook(mgr) : std::u16string();
    if (!base.empty()) path = HxSearchFile(stored.c_str(), base.c_str());
  }
  // There is no wait cursor to show on a server.
  m_nLoadState = KvtLoadLoading;
  const BOOL loaded = LoadFile(path, nullptr, progress);
  if (!loaded) {
    m_nLoadState = KvtLoadDeferred;
    return FALSE;
  }
  m_nLoadState = KvtLoadOnDemand;
  RemoveKey(kKvtReadInfoKey);  // loaded in full now
  // Sent last, so that listeners find the new load state and no header-only key.
  NotifyHook(0, static_cast<unsigned>(GetId()), static_cast<unsigned>(GetMgrId()), 1, 0, 0);
  return loaded;
}
