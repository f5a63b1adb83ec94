// KvtBase: the XML form and deferred loading. Reading runs a KvtBaseParser
// that hands the elements to the document's element events; writing lets
// the class write its elements (WriteXmlBody) after the base has prepared
// the writer, into a temporary file beside the target that is renamed into
// place.
#include "doc/KvtBase.h"
#include "doc/KvtBaseParser.h"
#include "doc/KvtBaseXml.h"
#include "doc/KvtFileReplace.h"
#include "doc/KvtKeyList.h"

#include <memory>

#include "util/HxFile.h"
#include "util/HxFileOps.h"
#include "util/HxFileSearch.h"
#include "util/HxNotify.h"
#include "util/HxOpenFile.h"
#include "util/HxXmlWriter.h"

namespace {

// Writer encodings.
enum : int { kShiftJis = 1, kUtf8 = 2, kUtf16 = 3 };

void SetError(int* error, int code) {
  if (error) *error = code;
}

void SetUpWriter(HxXmlWriter& writer, CFile* file, const std::u16string& target, unsigned flags) {
  if (flags & 0x100) writer.SetMappedId(u"NoRenderParams", 1);
  if (flags & 0x200) writer.SetMappedId(u"NoDispMode", 1);
  if (flags & 0x400) writer.SetMappedId(u"NoSysPal", 1);
  writer.SetIndentChar(u' ');
  int encoding = (flags & 0x2) ? kShiftJis : (flags & 0x1) ? kUtf16 : kUtf8;
  writer.SetEncoding(encoding);
  if (encoding == kUtf16) file->Write("\xFF\xFE", 2);
  writer.SetFileName(target);
  writer.SetFile(file);
}

}  // namespace

// ---- reading ------------------------------------------------------------------------

BOOL KvtBase::ReadXmlFromFile(CFile* file, int length, HxProgress* progress) {
  if (!file) return FALSE;
  KvtBaseParser parser(1);
  parser.SetProgress(progress);
  parser.PushTarget(this);
  try {
    parser.SetDocPath(file->GetFilePath());
    uint64_t bytes = length > 0 ? static_cast<uint64_t>(length) : 0;
    if (bytes == 0) {
      const uint64_t total = file->GetLength(), at = file->GetPosition();
      if (at >= total) return FALSE;
      bytes = total - at;
    }
    return HxXmlLoadFile(&parser, file, bytes) ? TRUE : FALSE;
  } catch (const CFileException&) {
    return FALSE;
  }
}

// The error argument is the classes' own: the base leaves it as it is.
BOOL KvtBase::ReadXml(const std::u16string& path, int*, HxProgress* progress) {
  KvtBaseParser parser(1);
  parser.SetProgress(progress);
  parser.PushTarget(this);
  parser.SetDocPath(path);
  // Opened like any document file (URLs included); the first bytes decide
  // the text encoding.
  std::unique_ptr<CFile> file(path.empty() ? nullptr : HxOpenReadFile(path.c_str()));
  if (!file) return FALSE;
  BOOL result = FALSE;
  try {
    result = parser.ParseFile(file.get()) ? TRUE : FALSE;
    file->Close();
  } catch (const CFileException&) {
    result = FALSE;
  }
  return result;
}

BOOL WriteKeyListXml(const KvtBase& document, HxXmlWriter* writer, int depth) {
  return writer ? document.KeyList().WriteKeyListXml(writer, depth) : FALSE;
}

BOOL ReadKeyListXml(KvtBase& document, const COXParserObject* element) {
  return element ? document.KeyList().ReadKeyListXml(element) : FALSE;
}

// ---- writing ------------------------------------------------------------------------

BOOL KvtBase::SaveXml(const std::u16string& path, int* error, HxProgress* progress, unsigned flags) {
  std::u16string temp = path.empty() ? std::u16string() : KvtMakeTempFileFor(path, false);
  std::unique_ptr<CFile> file(temp.empty() ? nullptr : HxOpenWriteFile(temp.c_str()));
  if (!file) {
    if (!temp.empty()) KvtRemoveFile(temp);
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  BOOL written = FALSE;
  try {
    HxXmlWriter writer;
    SetUpWriter(writer, file.get(), path, flags);
    writer.WriteHeader();
    written = WriteXmlBody(&writer, 0, progress);
    if (written) {
      writer.WriteGeneratedBy(u"KVT", 0);
      writer.WriteText(0, u"");
    } else {
      SetError(error, KvtErrNone);
    }
    file->Close();
  } catch (const CFileException&) {
    if (written) SetError(error, KvtErrCreate);
    written = FALSE;
  } catch (const CMemoryException&) {
    if (written) SetError(error, KvtErrCreate);
    written = FALSE;
  }
  file.reset();
  if (!written) {
    KvtRemoveFile(temp);
    return FALSE;
  }
  KvtKeepFileAccess(path, temp);
  if (!HxMoveFile(temp.c_str(), path.c_str())) {
    SetError(error, KvtErrRename);  // the temporary file keeps the text
    return FALSE;
  }
  return TRUE;
}

// A server shows no wait cursor: the progress object, when given, is all the
// feedback there is.
BOOL KvtBase::LoadDeferred(int, HxProgress* progress) {
  std::u16string path = GetPathName();
  if (m_nLoadState != KvtLoadDeferred || path.empty()) return FALSE;
  if (KvtBase* mgr = GetMgrDocument()) {
    std::u16string base = mgr->GetPathName();
    if (base.empty()) base = mgr->GetLastIoPath();
    path = HxSearchFile(path.c_str(), base.c_str());
  }
  m_nLoadState = KvtLoadLoading;
  if (!LoadFile(path, nullptr, progress)) {
    m_nLoadState = KvtLoadDeferred;
    return FALSE;
  }
  m_nLoadState = KvtLoadOnDemand;
  RemoveKey(kKvtReadInfoKey);  // loaded in full now
  NotifyHook(0, static_cast<unsigned>(GetId()), static_cast<unsigned>(m_nMgrId), 1, 0, 0);
  return TRUE;
}
