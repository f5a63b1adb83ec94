/*
 * Stores a connection record as a fixed head followed by its scrambled strings, and hands the
 * installed opener to whoever asks. Each used head slot locates one string by offset and length,
 * counted from the start of the head. Write and Read list the seven strings in the same order,
 * which is therefore part of the format. Copying and reading both leave the target's last error as
 * it was, since it belongs to the object and not to the stored record.
 */
#include "project/NetConnectParams.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "util/HxFileBase.h"

namespace {

std::atomic<KvtNetFileOpener> g_opener{nullptr};

constexpr int kStringEntries = 7;

#pragma pack(push, 4)
struct NetHead {
  int32_t nSize;
  uint8_t reserved1[12];
  int32_t nDirectPort;
  uint32_t nConnectionFlags;
  uint32_t nRequestFlags;
  uint8_t reserved2[20];
  _FILEPTR_S fp[16];
};
#pragma pack(pop)
// 48 bytes of fixed fields plus 16 string slots of 16 bytes make 304; the 4-byte packing is part
// of that sum.
static_assert(sizeof(NetHead) == NetConnectParams::kHeadSize, "the network source head is stored as 304 bytes");

}  // namespace

void KvtPrjSetNetFileOpener(KvtNetFileOpener opener) { g_opener.store(opener); }
KvtNetFileOpener KvtPrjGetNetFileOpener() { return g_opener.load(); }

void NetConnectParams::CopyFrom(const NetConnectParams& source) {
  const int32_t lastError = m_nLastError;
  *this = source;
  m_nLastError = lastError;
}

NetConnectParams* NetConnectParams::Clone() const {
  auto* copy = new NetConnectParams;
  copy->CopyFrom(*this);
  return copy;
}

// The direct form is tested last, so a record with both a URL and a server with port reports its
// URL form.
int NetConnectParams::GetForm() const {
  if (IsHttpRequest()) return 2;
  if (IsHttpClient()) return 1;
  return IsDirect() ? 9 : 0;
}

void NetConnectParams::Write(CFile* file) {
  const uint64_t base = file->GetPosition();
  NetHead head{};
  head.nSize = kHeadSize;
  head.nDirectPort = m_nDirectPort;
  head.nConnectionFlags = m_nConnectionFlags;
  head.nRequestFlags = m_nRequestFlags;
  // This first write reserves the head's place; the slots are filled as the strings go out behind
  // it, so the head is written again afterwards.
  file->Write(&head, sizeof head);
  const std::u16string* texts[kStringEntries] = {&m_strOrgPath, &m_strDirectServer, &m_strDirectName, &m_strUrl,
                                                 &m_strUserName, &m_strPasswd,       &m_strComment};
  for (int i = 0; i < kStringEntries; ++i) WriteFilePtrSString(file, &head.fp[i], *texts[i], base, kBlockScrambled);
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(base), CFile::begin);
  file->Write(&head, sizeof head);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

int NetConnectParams::Read(CFile* file, int length) {
  if (!file || length < kHeadSize) return 0;
  const uint64_t base = file->GetPosition();
  NetHead head;
  if (!DocReadExact(file, &head, sizeof head) || head.nSize != kHeadSize) return 0;
  // Everything is read into a temporary, so a failure at a later string leaves this record
  // untouched.
  NetConnectParams read;
  read.m_nDirectPort = head.nDirectPort;
  read.m_nConnectionFlags = head.nConnectionFlags;
  read.m_nRequestFlags = head.nRequestFlags;
  std::u16string* texts[kStringEntries] = {&read.m_strOrgPath, &read.m_strDirectServer, &read.m_strDirectName,
                                           &read.m_strUrl,     &read.m_strUserName,     &read.m_strPasswd,
                                           &read.m_strComment};
  uint64_t end = base + sizeof head;
  for (int i = 0; i < kStringEntries; ++i) {
    const _FILEPTR_S& fp = head.fp[i];
    if (FilePtrIsEmpty(fp)) continue;
    if (fp.offset < 0 || fp.length < 0 || fp.offset + fp.length > length) return 0;
    if (ReadFilePtrSString(file, &fp, *texts[i], base, kBlockScrambled) != 1) return 0;
    // The furthest string end is kept, so the file is left behind the block whatever order the
    // strings lie in.
    end = std::max(end, base + static_cast<uint64_t>(fp.offset + fp.length));
  }
  file->Seek(static_cast<int64_t>(end), CFile::begin);
  read.m_nLastError = m_nLastError;
  *this = read;
  return 1;
}
