#include "doc/DocLoadReason.h"

#include <utility>

#include "doc/DocError.h"
#include "util/HxFormat.h"

namespace {

std::u16string& Reason() {
  thread_local std::u16string reason;
  return reason;
}

}  // namespace

void DocSetLoadReason(std::u16string reason) { Reason() = std::move(reason); }

const std::u16string& DocLoadReason() { return Reason(); }

void DocClearLoadReason() { Reason().clear(); }

std::u16string DocLoadErrorText(int error) {
  switch (error) {
    case KvtErrNone: return u"no reason given";
    case KvtErrStopped: return u"stopped";
    case KvtErrOpen: return u"the file cannot be opened";
    case KvtErrRead: return u"the file is shorter than its contents";
    case KvtErrDataHeader: return u"bad data-file header";
    case KvtErrUnsupported: return u"unsupported file header";
    case KvtErrBadBlock: return u"bad or missing block";
    case KvtErrPassword: return u"the file needs the right password";
    case KvtErrChecksum: return u"block checksum mismatch";
    case KvtErrDigest: return u"protected file digest mismatch";
    default: return HxFormat(u"error %d", error);
  }
}

DocLoadReasonScope::DocLoadReasonScope() : m_outer(std::exchange(Reason(), std::u16string())) {}

DocLoadReasonScope::~DocLoadReasonScope() {
  if (!m_failed) Reason() = std::move(m_outer);
}

void DocLoadReasonScope::Failed(int error) {
  m_failed = true;
  if (Reason().empty()) Reason() = DocLoadErrorText(error);
}
