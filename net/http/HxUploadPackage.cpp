#include "net/http/HxUploadPackage.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "net/http/HxHttpClient.h"
#include "net/http/HxHttpClientRequest.h"
#include "util/net/HxRoadFetch.h"
#include "util/HxCompress.h"
#include "util/HxConf.h"
#include "util/HxFile.h"
#include "util/HxLog.h"
#include "util/HxOpenFile.h"
#include "util/HxScrambler.h"
#include "util/HxWideText.h"

namespace {

constexpr char16_t kDefaultUploadKey[] = u"ZqsLod4817";
constexpr size_t kPiece = 8192;

}  // namespace

std::string HxUploadKey() {
  std::u16string key = HxConfGetString(u"HxHttpClient", u"UploadKey", kDefaultUploadKey);
  if (key.empty()) key = kDefaultUploadKey;
  return HxAsciiFromU16(key);
}

void HxUploadPutString(int32_t* pair, const std::u16string& text, std::string& block) {
  if (text.empty()) return;
  pair[0] = static_cast<int32_t>(text.size() * 2 + 2);
  pair[1] = static_cast<int32_t>(block.size());
  block.append(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
}

void HxUploadWriteStrings(HxUploadHeader& header, std::string& block, const std::u16string& filePath,
                          const std::u16string& refPath, const std::u16string& user, const std::u16string& password) {
  block.clear();
  const std::u16string* texts[4] = {&filePath, &refPath, &user, &password};
  for (int i = 0; i < 4; ++i) HxUploadPutString(header.pairs + 2 * i, *texts[i], block);
  uint32_t sum = 0;
  for (unsigned char b : block) sum += b;
  header.sum = sum;
  const std::string key = HxUploadKey();
  if (!block.empty()) HxScramble(block.data(), static_cast<int64_t>(block.size()), key.data(),
                                 static_cast<int>(key.size()), 1);
}

std::string HxUploadObject(const std::string& object) {
  const size_t p = object.find(".asp");
  if (p == std::string::npos || p == 0) return object;
  return object.substr(0, p) + "Upload.asp";
}

int HxHttpClient::Upload(const char16_t* url, const char16_t* user, const char16_t* password, uint32_t flags,
                         const char16_t* filePath, const char16_t* refPath, CFile* file, HxProgress* progress,
                         int* status) {
  if (status) *status = 0;
  if (!filePath || !*filePath || !file || !url) return 0;
  const bool https = HxHasScheme(url, u"https:");
  if (!https && !HxHasScheme(url, u"http:")) return 0;
  if (!https && HxConfGetInt(u"HxHttpRequest", u"AllowHttp", 0) != 1) {
    HxLogPrint(u"HxHttpClient::Upload a plain http service is refused; set [HxHttpRequest] AllowHttp=1 to allow it");
    return 0;
  }
  const std::string address = HxUtf8FromU16(url);
  const size_t hostStart = address.find("://") + 3;
  const size_t objectStart = std::min(address.size(), address.find('/', hostStart));
  const std::string target = address.substr(0, objectStart) + HxUploadObject(address.substr(objectStart));

  HxUploadHeader header;
  std::string block;
  HxUploadWriteStrings(header, block, filePath, refPath ? refPath : u"", user ? user : u"", password ? password : u"");
  // The data: deflated when asked and smaller.
  CFile* data = file;
  std::unique_ptr<HxFile> packed;
  if (flags & 0x21) {
    packed.reset(HxCreateTempHxFile(1));
    file->SeekToBegin();
    int rc = -1;
    try {
      HxCompressFile(packed.get(), file, nullptr, &rc);
    } catch (const CFileException&) {
      rc = -1;
    }
    if (rc == 0 && packed->GetLength() < file->GetLength()) {
      data = packed.get();
      header.flags |= 1;
    }
  }
  data->SeekToBegin();
  const uint64_t dataLength = data->GetLength();
  if (dataLength > 0x7FFFFFFF - 304 - block.size()) return 0;
  header.stringsLength = static_cast<int32_t>(block.size());
  header.dataLength = static_cast<int32_t>(dataLength);
  header.dataOffset = static_cast<int32_t>(304 + block.size());
  std::string head(reinterpret_cast<const char*>(&header), sizeof header);
  head += block;
  const uint64_t total = head.size() + dataLength;

  HxFetchRequest request;
  request.url = target;
  request.sessionProxy = true;
  request.userAgent = HxUtf8FromU16(GetAgentName());
  size_t headSent = 0;
  uint64_t dataSent = 0;
  bool abandoned = false;
  auto source = [&](char* buffer, size_t size) -> size_t {
    size = std::min(size, kPiece);
    if (headSent < head.size()) {
      const size_t n = std::min(size, head.size() - headSent);
      std::memcpy(buffer, head.data() + headSent, n);
      headSent += n;
      return n;
    }
    if (dataSent >= dataLength) return 0;
    const unsigned n = data->Read(buffer, static_cast<unsigned>(std::min<uint64_t>(size, dataLength - dataSent)));
    if (n == 0) return kInetAbort;
    dataSent += n;
    // After each piece of the data; a non-zero answer abandons the upload.
    if (progress && HxReportTransfer(progress, dataSent, dataLength)) {
      abandoned = true;
      return kInetAbort;
    }
    return n;
  };
  InetResponse response;
  const bool ok = HxRoadPostStream(request, total, source, "application/octet-stream", response,
                                   [](const char*, size_t) { return true; });
  if (abandoned) return 0;
  if (!ok) {
    if (progress) progress->SetMessage(HxU16FromUtf8(response.errorText.substr(0, 4096)));
    return 0;
  }
  if (status) *status = static_cast<int>(response.status);
  return response.status == 200 ? 1 : 0;
}
