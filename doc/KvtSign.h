// A signature stamp of a protected document file: who saved it (two codes and
// three texts) and when (seconds since 1970-01-01 UTC).
#pragma once

#include <cstdint>
#include <string>

#include "doc/KvtBlockData.h"

// The identity this process signs with. Nothing sets it: stamps made here
// carry codes 0 and empty texts; stamps read from files keep theirs.
struct KvtSignerIdentity {
  int32_t nCode1 = 0;
  int32_t nCode2 = 0;
  std::u16string strText[3];
};
const KvtSignerIdentity& KvtGetSignerIdentity();

class KvtSign : public KvtBlockData {
public:
  KvtSign() = default;

  // Image: a 32-byte head {32, 1, 3 texts, 0, code 1, code 2, int64 time},
  // three _FILEPTR_S entries for the texts, then the texts (not scrambled).
  int Read(CFile* file, int length) override;
  void Write(CFile* file) override;
  void Assign(const KvtSign& source);

  bool HasIdentity(const KvtSignerIdentity& identity) const;
  void SetIdentity(const KvtSignerIdentity& identity);

  int32_t m_nCode1 = 0;
  int32_t m_nCode2 = 0;
  int64_t m_nTime = 0;
  std::u16string m_strText[3];
};
