// One HTTP or HTTPS request of the file-service client, its reply body
// streamed into a file of the caller's: deciphered on the way (the reader's
// cipher or scrambler keyed with the UTF-16 bytes of m_strCryptKey) and
// inflated at the end when asked. Every request goes through the platform's
// HTTP sessions with the "Inet" limits and the "InternetSession" proxy
// settings. Run on the calling thread (Request) or on a thread of its own
// (Start, at most "HxHttpRequest" / "MaxReaderThreads" at once, 4 by default).
#pragma once

#include <cstdint>
#include <string>

#include "util/HxFileBase.h"
#include "util/HxProgress.h"

class HttpReader {
public:
  // Cipher modes of the reply.
  enum : int { kPlain = 0, kCryptEx = 1, kScrambled = 2 };
  // m_nStatus when the cipher cannot be set up.
  static constexpr int kStatusNoCipher = 939;

  HttpReader(const char16_t* agent, const char16_t* user, const char16_t* password);
  virtual ~HttpReader();
  HttpReader(const HttpReader&) = delete;
  HttpReader& operator=(const HttpReader&) = delete;

  // 1 when m_strUrl is an http or https URL.
  int CanRun() const;
  // Runs on the calling thread; returns m_bResult (0 at once when the URL is not served).
  int Request(CFile* target, HxProgress* progress);
  // Runs on a new thread, which the process owns and waits for at its end
  // (util/HxOwnedThreads.h); 1 when it started. With m_bAutoDelete set the thread
  // owns the reader from then on; when Start fails the caller deletes it.
  int Start(CFile* target);
  static int ThreadMain(HttpReader* reader);
  int Run();

  std::u16string m_strUrl;
  std::u16string m_strPostData;  // form body; empty: a GET
  std::u16string m_strAgent;
  std::u16string m_strCryptKey;
  int m_nCryptMode = kPlain;
  int m_bCompressed = 0;
  std::u16string m_strUser;      // HTTP authentication; never logged
  std::u16string m_strPassword;
  std::u16string m_strError;
  int m_nStatus = 0;             // HTTP status, or an internet error number
  int m_nReadBytes = 0;
  int m_bResult = 0;
  CFile* m_pTarget = nullptr;    // not owned; null: the body is not read
  HxProgress* m_pProgress = nullptr;
  int m_bAutoDelete = 0;
};

// The reply of the file service's file-information request.
struct FileInfoReply {
  int bParsed = 0;
  uint64_t ftFile = 0;    // 100-ns units since 1601
  uint64_t nFileSize = 0;
};

// 1 when the bytes parse as XML (the record filled from a top-level "File"
// element's FileTime and FileSize attributes, when there is one); 0 leaves
// the record as it was.
int ParseFileInfoReply(FileInfoReply& reply, const void* bytes, size_t length);

// Positioned reads and writes of the session client's cache files. An offset
// or count of 0 reads nothing.
int ReadBytesAt(CFile* file, uint64_t offset, uint64_t count, std::string& bytes);
int ReadTextAt(CFile* file, uint64_t offset, uint64_t count, std::u16string& text);
// The text with its NUL as UTF-16LE; the bytes written (0 for an empty text).
int WriteTextZ(CFile* file, const std::u16string& text);
