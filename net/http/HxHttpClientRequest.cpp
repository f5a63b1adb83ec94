#include "net/http/HxHttpClientRequest.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "util/net/HxRoadFetch.h"
#include "util/HxFormat.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"

namespace {

constexpr int kTransportError = 999;
constexpr char kFormType[] = "application/x-www-form-urlencoded";

bool IsHttpUrl(const std::u16string& url) {
  return HxHasScheme(url.c_str(), u"http:") || HxHasScheme(url.c_str(), u"https:");
}

// The status code of the last status line of raw response headers.
int StatusOfHeaders(const std::string& headers) {
  const size_t sp = headers.rfind("HTTP/", 0) == 0 ? headers.find(' ') : std::string::npos;
  return sp == std::string::npos ? 0 : std::atoi(headers.c_str() + sp + 1);
}

// The decimal Content-Length of raw response headers; 0 when absent.
uint64_t ContentLengthOf(const std::string& headers) {
  for (size_t pos = 0; pos < headers.size();) {
    size_t end = headers.find('\n', pos);
    if (end == std::string::npos) end = headers.size();
    const std::string line = headers.substr(pos, end - pos);
    if (line.size() > 15 && HxEqualsNoCase(HxU16FromAscii(line.substr(0, 15)), u"content-length:"))
      return std::strtoull(line.c_str() + 15, nullptr, 10);
    pos = end + 1;
  }
  return 0;
}

}  // namespace

int HxReportTransfer(HxProgress* progress, uint64_t done, uint64_t expected) {
  while (expected > static_cast<uint64_t>(INT_MAX)) {
    done >>= 10;
    expected >>= 10;
  }
  return progress->Step(static_cast<int>(std::min(done, expected)), static_cast<int>(expected));
}

int HxReportReplyPiece(HxProgress* progress, uint64_t received, uint64_t expected) {
  if (!progress) return 0;
  if (expected > 0) {
    if (HxReportTransfer(progress, received, expected)) return 1;
  } else {
    progress->SetText(HxFormat(u"  %d KB", static_cast<int>(std::min<uint64_t>(received / 1024, INT_MAX))));
  }
  return progress->IsCancelled() ? 2 : 0;
}

int HxHttpClientRequest::Execute() {
  m_bDone = 0;
  if (!IsHttpUrl(m_strUrl)) return 0;
  HxFetchRequest request;
  request.url = HxUtf8FromU16(m_strUrl);
  request.sessionProxy = true;
  request.userAgent = HxUtf8FromU16(m_strAgent);
  InetResponse response;
  uint64_t total = 0;
  uint64_t expected = 0;
  bool started = false, keep = false, abandoned = false, stopped = false, writeFailed = false;
  auto sink = [&](const char* data, size_t n) {
    if (!started) {
      started = true;
      m_nStatus = StatusOfHeaders(response.headers);
      keep = m_pDest && (m_nStatus == 200 || m_nStatus > 1000);
      if (keep) {
        expected = ContentLengthOf(response.headers);
        if (m_onLength) m_onLength(expected);
        if (expected == 0 && m_pProgress) m_pProgress->SetTotalUnknown();
      }
    }
    if (!keep) return true;  // the body of another status is not kept
    try {
      m_pDest->Write(data, static_cast<unsigned>(n));
    } catch (const CFileException&) {
      writeFailed = true;
      return false;
    }
    total += n;
    const int answer = HxReportReplyPiece(m_pProgress, total, expected);
    abandoned = answer == 1;
    stopped = answer == 2;
    return answer == 0;
  };
  const bool ok = m_strParams.empty() ? HxRoadFetch(request, response, sink)
                                      : HxRoadPost(request, HxUtf8FromU16(m_strParams), kFormType, response, sink);
  if (abandoned) return 0;
  if (!ok && !stopped) {
    m_nStatus = kTransportError;
    m_strError = writeFailed ? u"the reply could not be stored" : HxU16FromUtf8(response.errorText);
    if (response.error == InetError::tooLarge) m_strError = u"the reply exceeds the download limit";
    if (m_pProgress) m_pProgress->SetMessage(m_strError);
    return 0;
  }
  m_nStatus = static_cast<int>(response.status);
  if (m_pDest && (m_nStatus == 200 || m_nStatus > 1000)) {
    m_nBytesRead = total;
    m_bDone = 1;
  }
  return m_bDone;
}

int HxHttpClientRequest::ThreadMain(HxHttpClientRequest* request) {
  if (!request) return 0;
  const int result = request->Execute();
  if (request->m_bAutoDelete) delete request;
  return result;
}

int HxHttpPost(const char16_t* url, const char16_t* body, const char16_t* agent, CFile* dest, int* status,
               HxProgress* progress) {
  if (!url || !IsHttpUrl(url)) return 0;
  HxHttpClientRequest request(agent);
  request.m_strUrl = url;
  request.m_strParams = body ? body : u"";
  request.m_pDest = dest;
  request.m_pProgress = progress;
  request.Execute();
  if (status) *status = request.m_nStatus;
  return request.m_bDone;
}
