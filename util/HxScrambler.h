// The library's keyed byte-stream scrambler (an obfuscation, not a cipher): a
// key name is expanded into three cyclic byte registers of 37, 38 and 39
// bytes whose XOR is the key stream. Running it again with the same key name
// in the other mode restores the data. Also HxHexScramble, the letter-and-
// digit encoding of short parameters for the file service.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/WinTypes.h"

class HxScrambler {
public:
  HxScrambler(const void* key = nullptr, int keyLength = 0, int mode = 0, int chain = 0);
  virtual ~HxScrambler();
  HxScrambler(const HxScrambler&) = delete;
  HxScrambler& operator=(const HxScrambler&) = delete;

  // 1 when the three registers were loaded; 0 when they already held bytes.
  int SetKey(const void* key, int keyLength);
  void SetMode(int mode) { m_nMode = mode; }
  void SetChain(int chain) { m_nChain = chain; }
  int GetChain() const { return m_nChain; }
  void Seek(int n);
  void Reset() { Seek(0); }
  void Run(void* buffer, int64_t count);
  void FreeRegisters();

  static constexpr int kScheduleLength = 114;  // S = 3L + 3 with L = 37
  static constexpr uint8_t kMultiplier = 0x6D;  // M

private:
  struct Register {
    std::vector<uint8_t> bytes;
    int pos = 0;
  };
  uint8_t NextKeyByte();

  std::unique_ptr<Register[]> m_pRegisters;
  int m_nMode;
  int m_nChain;
  uint8_t m_scrambleChain = 0;
  uint8_t m_unscrambleChain = 0;
};

void HxScramble(void* buffer, int64_t length, const void* key, int keyLength, int flag);
void HxScrambleBuffer(void* buffer, int64_t length, const void* key, int keyLength);
void HxUnscrambleBuffer(void* buffer, int64_t length, const void* key, int keyLength);
void HxScrambleCopy(const void* source, int64_t length, const void* key, int keyLength, int flag,
                    std::vector<BYTE>& out);
void HxScrambleToArray(const void* source, int64_t length, const void* key, int keyLength, std::vector<BYTE>& out);
void HxUnscrambleToArray(const void* source, int64_t length, const void* key, int keyLength, std::vector<BYTE>& out);

// The constants of HxHexScramble; kHexScrambleDefault is the set the file
// service decodes.
struct HxHexScrambleConst {
  uint16_t mask;      // 12 bits
  uint16_t addBefore;
  uint16_t addAfter;
  uint16_t offset;    // position offset of the digit substitution
};
extern const HxHexScrambleConst kHexScrambleDefault;

// Writes the encoded text (3 characters per input byte plus 4 checksum digits
// and a terminator) into output and returns the checksum.
uint16_t HxHexScramble(char* output, const uint8_t* input, int length, const HxHexScrambleConst& c = kHexScrambleDefault);
// The reverse of HxHexScramble: the bytes, or false when the text or its
// checksum is wrong.
bool HxHexUnscramble(const char* text, std::vector<uint8_t>& out, const HxHexScrambleConst& c = kHexScrambleDefault);
