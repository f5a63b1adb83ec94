#include "net/http/HttpReader.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "util/HxOwnedThreads.h"
#include "net/http/HxHttpClientRequest.h"
#include "net/http/HxServiceXml.h"
#include "util/net/HxRoadFetch.h"
#include "util/HxCodePage.h"
#include "util/HxCompress.h"
#include "util/HxConf.h"
#include "util/HxCrypt.h"
#include "util/HxEncoding.h"
#include "util/HxFile.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlObject.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"

namespace {

constexpr char kFormContentType[] = "application/x-www-form-urlencoded";
constexpr int kDefaultReaderThreads = 4;

std::atomic<int> g_readerThreads{0};

bool IsServedUrl(const std::u16string& url) {
  for (const char16_t* scheme : {u"http://", u"https://"}) {
    const size_t n = std::char_traits<char16_t>::length(scheme);
    if (url.size() > n && HxEqualsNoCase(url.substr(0, n), scheme)) return true;
  }
  return false;
}

// Writes to the caller's file may raise; a failed write ends the transfer.
bool WriteAll(CFile* file, const void* data, size_t n) {
  try {
    file->Write(data, static_cast<unsigned>(n));
    return true;
  } catch (const CFileException&) {
    return false;
  }
}

// The reply of one run on its way to the target: the cipher, the raw file of
// an enciphered reply of unknown length and the intermediate file of a
// compressed one.
struct ReplyPipe {
  HttpReader& reader;
  HxCryptEx crypt;
  bool ciphered = false;
  CFile* output = nullptr;
  std::unique_ptr<CFile> intermediate;
  std::unique_ptr<CFile> raw;
  std::vector<char> piece;
  uint64_t expected = 0;
  uint64_t received = 0;
  bool failed = false;     // cipher or file failure: the run returns 0
  bool abandoned = false;  // the progress object asked to stop
  bool stopped = false;    // cancelled: the run ends with what has arrived

  explicit ReplyPipe(HttpReader& r) : reader(r) {}

  bool SetUp(int64_t contentLength) {
    expected = contentLength > 0 ? static_cast<uint64_t>(contentLength) : 0;
    if (reader.m_pProgress && expected == 0) reader.m_pProgress->SetMessage(u"HTTP_QUERY_CONTENT_LENGTH 0");
    output = reader.m_pTarget;
    if (reader.m_bCompressed == 1) {
      intermediate.reset(HxCreateTempHxFile(1));
      output = intermediate.get();
    }
    const std::u16string& key = reader.m_strCryptKey;
    const int keyBytes = static_cast<int>(key.size() * sizeof(char16_t));
    if (reader.m_nCryptMode == HttpReader::kCryptEx) {
      if (!crypt.Init(key.data(), keyBytes)) {
        reader.m_nStatus = HttpReader::kStatusNoCipher;
        if (reader.m_pProgress) reader.m_pProgress->SetMessage(u"暗号化プロバイダー使用不可");
        failed = true;
        return false;
      }
      ciphered = true;
    } else if (reader.m_nCryptMode == HttpReader::kScrambled) {
      crypt.InitScrambler(key.data(), keyBytes);
      ciphered = true;
    }
    if (ciphered && expected == 0) raw.reset(HxCreateTempHxFile(1));
    return true;
  }

  bool Take(const char* data, size_t n) {
    received += n;
    if (ciphered && expected > 0) {
      piece.assign(data, data + n);
      try {
        crypt.DecryptToFile(piece.data(), static_cast<int64_t>(n), output, received >= expected ? TRUE : FALSE);
      } catch (const CFileException&) {
        return Fail();
      }
    } else if (!WriteAll(raw ? raw.get() : output, data, n)) {
      return Fail();
    }
    const int answer = HxReportReplyPiece(reader.m_pProgress, received, expected);
    abandoned = answer == 1;
    stopped = answer == 2;
    return answer == 0;
  }

  bool Fail() {
    failed = true;
    return false;
  }

  // Deciphers the raw file and inflates the intermediate one; false when the
  // reply cannot be made whole.
  bool Finish(uint64_t inflateCap) {
    try {
      if (raw) {
        raw->SeekToBegin();
        if (raw->GetLength() > 0 && crypt.DecryptFile(raw.get(), output) < 0) return false;
        raw.reset();
      }
      if (intermediate) {
        intermediate->SeekToBegin();
        int rc = 0;
        HxDecompressFile(reader.m_pTarget, intermediate.get(), nullptr, &rc, inflateCap);
        intermediate.reset();
        if (rc != 0) {
          if (inflateCap && reader.m_pTarget->GetLength() >= inflateCap) reader.m_nStatus = 12004;
          // What was inflated is no reply: the target keeps nothing of it.
          reader.m_pTarget->SetLength(0);
          return false;
        }
      }
    } catch (const CFileException&) {
      return false;
    }
    return true;
  }
};

}  // namespace

HttpReader::HttpReader(const char16_t* agent, const char16_t* user, const char16_t* password)
    : m_strAgent(agent ? agent : u""), m_strUser(user ? user : u""), m_strPassword(password ? password : u"") {}

HttpReader::~HttpReader() = default;

int HttpReader::CanRun() const { return IsServedUrl(m_strUrl) ? 1 : 0; }

int HttpReader::Request(CFile* target, HxProgress* progress) {
  if (!CanRun()) return 0;
  m_pTarget = target;
  m_pProgress = progress;
  m_bResult = 0;
  // A request on the caller's thread never frees the reader: the caller owns it.
  return Run();
}

int HttpReader::Start(CFile* target) {
  if (!CanRun()) return 0;
  m_pTarget = target;
  m_bResult = 0;
  const int limit = std::max(1, HxConfGetInt(u"HxHttpRequest", u"MaxReaderThreads", kDefaultReaderThreads));
  if (g_readerThreads.fetch_add(1) >= limit) {
    g_readerThreads.fetch_sub(1);
    return 0;
  }
  // On a thread the process owns and waits for at its end.
  if (!HxStartOwnedThread([this] {
        ThreadMain(this);
        g_readerThreads.fetch_sub(1);
      })) {
    g_readerThreads.fetch_sub(1);
    return 0;
  }
  return 1;
}

int HttpReader::ThreadMain(HttpReader* reader) {
  if (!reader) return 0;
  // With m_bAutoDelete the run owns the reader and frees it at its end.
  const std::unique_ptr<HttpReader> owned(reader->m_bAutoDelete ? reader : nullptr);
  return reader->Run();
}

int HttpReader::Run() {
  m_bResult = 0;
  if (!CanRun()) return 0;
  HxFetchRequest request;
  request.url = HxUtf8FromU16(m_strUrl);
  request.sessionProxy = true;
  request.userAgent = HxUtf8FromU16(m_strAgent);
  request.user = HxUtf8FromU16(m_strUser);
  request.password = HxUtf8FromU16(m_strPassword);
  const uint64_t inflateCap = HxRoadFetchCap();
  const bool post = !m_strPostData.empty();
  if (post) request.headers.push_back("accept-charset: UTF-8");
  InetResponse response;
  ReplyPipe pipe(*this);
  bool started = false, skipped = false;
  auto sink = [&](const char* data, size_t n) {
    if (!started) {
      started = true;
      m_nStatus = static_cast<int>(response.status);
      if (m_nStatus != 200 || !m_pTarget) {
        skipped = true;  // only the status is wanted
        return false;
      }
      if (!pipe.SetUp(response.contentLength)) return false;
    }
    return pipe.Take(data, n);
  };
  const bool ok =
      post ? HxRoadPost(request, HxToString(m_strPostData, HxNarrowCodePageInUse()), kFormContentType, response, sink)
           : HxRoadFetch(request, response, sink);
  if (pipe.failed || pipe.abandoned) return 0;
  if (!ok && !pipe.stopped && !skipped) {
    m_nStatus = response.code;
    if (m_pProgress) m_pProgress->SetMessage(HxU16FromUtf8(response.errorText.substr(0, 4096)));
    return 0;
  }
  if (!started) m_nStatus = static_cast<int>(response.status);
  if (m_nStatus != 200) return 0;
  if (!m_pTarget) {
    m_bResult = 1;
    return 1;
  }
  if (!started && !pipe.SetUp(response.contentLength)) return 0;  // an empty body
  if (!pipe.Finish(inflateCap)) return 0;
  m_nReadBytes = static_cast<int>(std::min<uint64_t>(pipe.received, INT_MAX));
  m_bResult = 1;
  return 1;
}

// ---- replies and cache files of the file-service client ----------------------------------

int ParseFileInfoReply(FileInfoReply& reply, const void* bytes, size_t length) {
  if (!bytes || length == 0 || HxXmlHasDoctype(bytes, length)) return 0;
  HxXmlParser parser;
  if (!HxXmlLoadBuffer(&parser, bytes, length)) return 0;
  const COXParserElement* root = parser.GetRoot();
  if (!root) return 0;
  // A document has an element; text alone is no reply.
  bool hasElement = false;
  for (int i = 0; i < root->NumObjects(); ++i) hasElement = hasElement || (root->GetObject(i) && root->GetObject(i)->IsElement());
  if (!hasElement) return 0;
  FileInfoReply read = reply;
  {
    for (int i = 0; i < root->NumObjects(); ++i) {
      const COXParserObject* object = root->GetObject(i);
      if (!object || !object->IsElement()) continue;
      const auto* element = static_cast<const COXParserElement*>(object);
      if (!HxEqualsNoCase(element->GetName(), u"File")) continue;
      for (int a = 0; a < element->NumAttributes(); ++a) {
        const COXAttribute* attribute = element->GetAttribute(a);
        if (attribute->GetName() == u"FileTime") read.ftFile = static_cast<uint64_t>(HxXmlAttrInt64(attribute));
        if (attribute->GetName() == u"FileSize") read.nFileSize = static_cast<uint64_t>(HxXmlAttrInt64(attribute));
      }
    }
  }
  read.bParsed = 1;
  reply = read;
  return 1;
}

int ReadBytesAt(CFile* file, uint64_t offset, uint64_t count, std::string& bytes) {
  bytes.clear();
  if (!file || offset == 0 || count == 0) return 0;
  const uint64_t length = file->GetLength();
  if (offset >= length) return 0;
  count = std::min(count, length - offset);  // never more than the file holds
  file->Seek(static_cast<int64_t>(offset), CFile::begin);
  bytes.resize(static_cast<size_t>(count));
  const unsigned n = file->Read(bytes.data(), static_cast<unsigned>(count));
  bytes.resize(n);
  return static_cast<int>(n);
}

int ReadTextAt(CFile* file, uint64_t offset, uint64_t count, std::u16string& text) {
  text.clear();
  std::string bytes;
  if (ReadBytesAt(file, offset, count, bytes) <= 0) return 0;
  text.resize(bytes.size() / 2);
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  return static_cast<int>(text.size());
}

int WriteTextZ(CFile* file, const std::u16string& text) {
  if (!file || text.empty()) return 0;
  const unsigned bytes = static_cast<unsigned>((text.size() + 1) * sizeof(char16_t));
  file->Write(text.c_str(), bytes);
  return static_cast<int>(bytes);
}
