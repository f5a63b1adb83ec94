#include "doc/LegacyFileHeader.h"

#include <cstring>

#include "coord/CoordInfo.h"
#include "doc/DocError.h"
#include "doc/DocKeys.h"
#include "util/HxScrambler.h"

namespace {

constexpr char kNameVer5[] = "Ondrivelia Ver5";
constexpr char kNameVer4[] = "Ondrivelia Ver4";
constexpr int kLegacyCoordRecord = 420;

// A zero-terminated text in a fixed field, read no further than the field.
bool FieldEquals(const char* field, size_t size, const char* text) {
  size_t n = std::strlen(text);
  return n < size && std::memcmp(field, text, n) == 0 && field[n] == '\0';
}

bool FieldEmpty(const char* field) { return field[0] == '\0'; }

}  // namespace

int LegacyVersionStamp::Compare(const LegacyVersionStamp& a, const LegacyVersionStamp& b) {
  for (int i = 0; i < 4; ++i)
    if (a.part[i] != b.part[i]) return a.part[i] < b.part[i] ? -1 : 1;
  if (a.build != b.build) return a.build < b.build ? -1 : 1;
  return 0;
}

int32_t LegacyHeaderChecksum(const void* bytes, int length) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  uint32_t sum = 0;
  for (int i = 0; i < length; ++i) {
    uint32_t v = b[i];
    for (int k = 0; k < i; ++k) v = (v << 1) + ((v & 0x80u) ? 1u : 0u);
    sum += v * static_cast<uint32_t>(i + 1);
  }
  return static_cast<int32_t>(sum);
}

int CheckFileHeader(LegacyFileHeader* header, int* error, const char* password) {
  auto fail = [&](int code) {
    if (error) *error = code;
    return 0;
  };
  if (!header) return fail(KvtErrDataHeader);
  auto* raw = reinterpret_cast<uint8_t*>(header);
  uint8_t* body = raw + LegacyFileHeader::kBodyOffset;
  if (header->nSize != LegacyFileHeader::kSize ||
      LegacyHeaderChecksum(body, LegacyFileHeader::kBodySize) != header->nCheckSum)
    return fail(KvtErrDataHeader);
  if (header->nFlags & 0x7FFF) return fail(KvtErrHeaderFlags);
  if (FieldEquals(header->szName, sizeof header->szName, kNameVer5) ||
      FieldEquals(header->szName, sizeof header->szName, kNameVer4))
    return 1;
  if (!password) return FieldEmpty(header->szPassword) ? 1 : fail(KvtErrPassword);
  if (!*password) return fail(KvtErrPassword);

  uint8_t stored[LegacyFileHeader::kBodySize];
  std::memcpy(stored, body, sizeof stored);
  const std::string& key = DocKeyLegacy();
  HxScramble(body, LegacyFileHeader::kBodySize, key.data(), static_cast<int>(key.size()), 0);
  if (FieldEquals(header->szName, sizeof header->szName, kNameVer5) &&
      (FieldEmpty(header->szPassword) ||
       FieldEquals(header->szPassword, sizeof header->szPassword, password)))
    return 1;
  std::memcpy(body, stored, sizeof stored);
  return fail(KvtErrPassword);
}

void SetCoordBlockFromLegacy(_COORDINFO* block, const void* record, const double* pair) {
  if (!block) return;
  if (record) std::memcpy(block, record, kLegacyCoordRecord);
  block->Offset = pair ? pair[0] : 0.0;
  block->Factor = pair ? pair[1] : 1.0;
  block->Epsilon = 1e-15;
}
