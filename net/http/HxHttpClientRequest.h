// One exchange of the download client: a form POST (or a GET when there is
// no form body) over the platform's HTTP sessions, with the "Inet" settings'
// time-outs, redirect limit, size cap and allowed hosts, and the reply body
// written into a file of the caller's. A body is read for status 200 and for
// the service's own codes above 1000.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "util/HxFileBase.h"
#include "util/HxProgress.h"

class HxHttpClientRequest {
public:
  explicit HxHttpClientRequest(const char16_t* agent) : m_strAgent(agent ? agent : u"") {}

  // Runs the exchange on the calling thread; returns m_bDone.
  int Execute();
  // Execute, then the request deletes itself when m_bAutoDelete is set; the
  // start routine of the keep-alive thread.
  static int ThreadMain(HxHttpClientRequest* request);

  std::u16string m_strUrl;
  std::u16string m_strParams;  // the form body; empty: a GET
  std::u16string m_strAgent;
  int m_nStatus = 0;           // HTTP status; 999 after a transport error
  int m_bDone = 0;             // the reply body was read to its end
  uint64_t m_nBytesRead = 0;
  CFile* m_pDest = nullptr;    // not owned; null: the body is not read
  // Told the announced Content-Length (0: none announced) once, before the
  // first byte of a body that is kept.
  std::function<void(uint64_t)> m_onLength;
  uint32_t m_nFlags = 0;
  HxProgress* m_pProgress = nullptr;
  int m_bAutoDelete = 0;
  std::u16string m_strError;   // the transport error's message
};

// A transfer position for HxProgress::Step (both scaled down until they fit
// an int); its answer (non-zero: stop).
int HxReportTransfer(HxProgress* progress, uint64_t done, uint64_t expected);
// After a piece of a reply: the position (expected known) or "  %d KB"
// (unknown), then the cancel poll. 0 go on, 1 the position's answer asked to
// abandon, 2 cancelled (keep what arrived). Null progress: 0.
int HxReportReplyPiece(HxProgress* progress, uint64_t received, uint64_t expected);

// A synchronous request: 0 with *status unchanged for a URL that is not http
// or https; otherwise *status gets the request's status and the result is
// m_bDone.
int HxHttpPost(const char16_t* url, const char16_t* body, const char16_t* agent, CFile* dest, int* status,
               HxProgress* progress);
