#include "util/HxScrambler.h"

#include <cstdio>
#include <cstring>
#include <string>

HxScrambler::HxScrambler(const void* key, int keyLength, int mode, int chain)
    : m_pRegisters(std::make_unique<Register[]>(3)), m_nMode(mode), m_nChain(chain) {
  if (key && keyLength > 0) SetKey(key, keyLength);
}

HxScrambler::~HxScrambler() { FreeRegisters(); }

void HxScrambler::FreeRegisters() {
  m_pRegisters.reset();
}

int HxScrambler::SetKey(const void* key, int keyLength) {
  if (!m_pRegisters) m_pRegisters = std::make_unique<Register[]>(3);
  constexpr int L = (kScheduleLength - 3) / 3;
  if (L == 0 || !key || keyLength <= 0) return 0;
  for (int r = 0; r < 3; ++r)
    if (!m_pRegisters[r].bytes.empty()) return 0;
  const uint8_t* k = static_cast<const uint8_t*>(key);
  uint8_t schedule[kScheduleLength];
  uint8_t a = 0;
  for (int i = 0; i < kScheduleLength; ++i) {
    a = static_cast<uint8_t>(a + kMultiplier * k[i % keyLength] + kMultiplier * i);
    schedule[i] = static_cast<uint8_t>(k[(i + 1) % keyLength] + k[i % keyLength] * a);
  }
  int at = 0;
  for (int r = 0; r < 3; ++r) {
    m_pRegisters[r].bytes.assign(schedule + at, schedule + at + L + r);
    m_pRegisters[r].pos = 0;
    at += L + r;
  }
  return 1;
}

void HxScrambler::Seek(int n) {
  if (!m_pRegisters) return;
  for (int r = 0; r < 3; ++r) {
    int len = static_cast<int>(m_pRegisters[r].bytes.size());
    m_pRegisters[r].pos = len ? ((n % len) + len) % len : 0;
  }
}

uint8_t HxScrambler::NextKeyByte() {
  uint8_t k = 0;
  for (int r = 0; r < 3; ++r) {
    Register& reg = m_pRegisters[r];
    if (reg.bytes.empty()) continue;
    k ^= reg.bytes[reg.pos];
    if (++reg.pos >= static_cast<int>(reg.bytes.size())) reg.pos = 0;
  }
  return k;
}

void HxScrambler::Run(void* buffer, int64_t count) {
  if (!buffer || count <= 0 || !m_pRegisters) return;
  uint8_t* b = static_cast<uint8_t*>(buffer);
  for (int64_t i = 0; i < count; ++i) {
    uint8_t k = NextKeyByte();
    uint8_t in = b[i];
    if (m_nMode == 0) {
      uint8_t out = static_cast<uint8_t>(m_scrambleChain ^ in ^ k);
      if (m_nChain) m_scrambleChain = out;
      b[i] = out;
    } else {
      uint8_t out = static_cast<uint8_t>(m_unscrambleChain ^ in ^ k);
      if (m_nChain) m_unscrambleChain = in;
      b[i] = out;
    }
  }
}

void HxScramble(void* buffer, int64_t length, const void* key, int keyLength, int flag) {
  HxScrambler s(key, keyLength, flag ? 0 : 1, 0);
  s.Run(buffer, length);
}

void HxScrambleBuffer(void* buffer, int64_t length, const void* key, int keyLength) {
  HxScramble(buffer, length, key, keyLength, 1);
}

void HxUnscrambleBuffer(void* buffer, int64_t length, const void* key, int keyLength) {
  HxScramble(buffer, length, key, keyLength, 0);
}

void HxScrambleCopy(const void* source, int64_t length, const void* key, int keyLength, int flag,
                    std::vector<BYTE>& out) {
  out.assign(static_cast<size_t>(length > 0 ? length : 0), 0);
  if (length > 0 && source) std::memcpy(out.data(), source, static_cast<size_t>(length));
  HxScramble(out.data(), length, key, keyLength, flag);
}

void HxScrambleToArray(const void* source, int64_t length, const void* key, int keyLength, std::vector<BYTE>& out) {
  HxScrambleCopy(source, length, key, keyLength, 1, out);
}

void HxUnscrambleToArray(const void* source, int64_t length, const void* key, int keyLength, std::vector<BYTE>& out) {
  HxScrambleCopy(source, length, key, keyLength, 0, out);
}

// v = ((byte + 0x35) XOR 0x5A3) + 0x1C7 stays below 0x9C7 < 0x1000.
const HxHexScrambleConst kHexScrambleDefault = {0x5A3, 0x35, 0x1C7, 7};

namespace {
constexpr int kLettersAfterF = 20;  // G .. Z
constexpr int kShiftPeriod = 5;
int Shift(int textLength, const HxHexScrambleConst& c, int i) {
  return (textLength + c.offset + i % kShiftPeriod) % kLettersAfterF;
}
uint16_t Rotate12(uint16_t v, int times) {
  for (int t = 0; t < times; ++t) v = (v & 0x800) ? static_cast<uint16_t>((v & 0x7FF) * 2 + 1) : static_cast<uint16_t>(v * 2);
  return v;
}
uint16_t RotateBack12(uint16_t v, int times) {
  for (int t = 0; t < times; ++t) v = (v & 1) ? static_cast<uint16_t>((v >> 1) | 0x800) : static_cast<uint16_t>(v >> 1);
  return v;
}
}  // namespace

uint16_t HxHexScramble(char* output, const uint8_t* input, int length, const HxHexScrambleConst& c) {
  std::string text;
  for (int p = 1; p <= length; ++p) {
    uint8_t byte = input[length - p];
    uint16_t v = static_cast<uint16_t>(((byte + c.addBefore) ^ c.mask) + c.addAfter) & 0xFFF;
    v = Rotate12(v, p % 12);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03X", v);
    text += digits;
  }
  uint16_t sum = 0;
  for (char ch : text) sum = static_cast<uint16_t>(sum + static_cast<unsigned char>(ch));
  const int T = static_cast<int>(text.size());
  for (int i = 0; i < T; ++i)
    if (text[i] >= '0' && text[i] <= '9') text[i] = static_cast<char>('G' + (text[i] - '0' + Shift(T, c, i)) % kLettersAfterF);
  char check[8];
  std::snprintf(check, sizeof check, "%04X", sum);
  std::memcpy(output, text.data(), text.size());
  std::memcpy(output + text.size(), check, 5);
  return sum;
}

bool HxHexUnscramble(const char* text, std::vector<uint8_t>& out, const HxHexScrambleConst& c) {
  out.clear();
  if (!text) return false;
  std::string s(text);
  if (s.size() < 4 || (s.size() - 4) % 3 != 0) return false;
  const int T = static_cast<int>(s.size() - 4);
  std::string plain = s.substr(0, T);
  for (int i = 0; i < T; ++i) {
    char ch = plain[i];
    if (ch >= 'G' && ch <= 'Z') {
      int d = ((ch - 'G') - Shift(T, c, i) + 2 * kLettersAfterF) % kLettersAfterF;
      if (d > 9) return false;
      plain[i] = static_cast<char>('0' + d);
    } else if (!((ch >= 'A' && ch <= 'F'))) {
      return false;
    }
  }
  uint16_t sum = 0;
  for (char ch : plain) sum = static_cast<uint16_t>(sum + static_cast<unsigned char>(ch));
  if (std::strtoul(s.substr(T).c_str(), nullptr, 16) != sum) return false;
  int n = T / 3;
  out.assign(static_cast<size_t>(n), 0);
  for (int p = 1; p <= n; ++p) {
    uint16_t v = static_cast<uint16_t>(std::strtoul(plain.substr((p - 1) * 3, 3).c_str(), nullptr, 16));
    v = RotateBack12(v, p % 12);
    out[static_cast<size_t>(n - p)] = static_cast<uint8_t>(((v - c.addAfter) ^ c.mask) - c.addBefore);
  }
  return true;
}
