/*
 * Keeps a document as raw bytes and registers it under an ID, so that it can be found by number
 * and written back unchanged.
 */
#include "project/KvtMemberDocs.h"

#include "util/HxFileBase.h"

namespace {
KvtIdRegistry<KvtStoredDoc>& StoredDocs() {
  static KvtIdRegistry<KvtStoredDoc> registry;
  return registry;
}
}  // namespace

KvtStoredDoc::KvtStoredDoc() { KvtBase::SetId(StoredDocs().Register(this)); }
KvtStoredDoc::~KvtStoredDoc() { StoredDocs().Remove(this); }

void KvtStoredDoc::SetId(int id) {
  if (id == GetId()) return;
  StoredDocs().ChangeId(this, id);
  KvtBase::SetId(id);
}

KvtStoredDoc* KvtStoredDoc::FromId(int id) { return StoredDocs().Find(id); }

int KvtStoredDoc::ReadStored(CFile* file, uint64_t length) {
  if (!file) return 0;
  const uint64_t position = file->GetPosition();
  const uint64_t size = file->GetLength();
  // Testing position first keeps size - position from wrapping.
  if (position > size || length > size - position || length > 0x7FFFFFFFu) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (length && file->Read(bytes.data(), static_cast<unsigned>(length)) != length) return 0;
  // The bytes go into a local buffer and replace the content here at the end, so a failed read
  // keeps the earlier content.
  m_Stored = std::move(bytes);
  return 1;
}

int KvtStoredDoc::WriteStored(CFile* file) const {
  if (!file) return 0;
  if (!m_Stored.empty()) file->Write(m_Stored.data(), static_cast<unsigned>(m_Stored.size()));
  return 1;
}
