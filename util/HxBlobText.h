// Bytes as nibble text: every byte becomes two letters "A" + high nibble,
// "A" + low nibble (00 -> AA, 3F -> DP, FF -> PP), optionally deflated and
// scrambled under a key name first. Decoding skips every character other
// than A..P.
#pragma once

#include <cstdint>
#include <string>

#include "util/HxFileBase.h"

class HxBlobText {
public:
  HxBlobText() = default;
  ~HxBlobText() = default;

  void SetCompress(int flag) { m_nCompress = flag; }
  // Null or empty clears the key and the scramble flag.
  void SetKey(const char16_t* key);
  void SetKey(const char* key);
  // Inflating stops at this many bytes (outside data can't make it allocate
  // more) and the text then decodes to nothing; 256 MiB unless set.
  void SetMaxDecoded(uint64_t bytes) { m_maxDecoded = bytes; }

  // New terminated texts; free them with free().
  char* EncodeA(const void* bytes, int64_t length, int lineLength) const;
  char16_t* EncodeW(const void* bytes, int64_t length, int lineLength) const;
  int EncodeToString(const void* bytes, int64_t length, std::u16string& out, int lineLength) const;
  int WriteA(const void* bytes, int64_t length, CFile* file, int lineLength) const;
  int WriteW(const void* bytes, int64_t length, CFile* file, int lineLength) const;

  // New byte buffers (free them with free()), null with *length 0 when empty
  // or when compressed bytes do not inflate whole.
  BYTE* DecodeA(const char* text, int64_t* length) const;
  BYTE* DecodeW(const char16_t* text, int64_t* length) const;
  int DecodeAToFile(const char* text, CFile* file) const;
  int DecodeWToFile(const char16_t* text, CFile* file) const;

private:
  // The bytes to write as nibbles (compressed and scrambled as set); false when empty.
  bool Prepare(const void* bytes, int64_t length, std::string& out) const;
  BYTE* Finish(BYTE* raw, int64_t count, int64_t* length) const;

  int m_nCompress = 0;
  int m_nScramble = 0;
  std::string m_key;
  uint64_t m_maxDecoded = 256ull << 20;
};

// Plain nibble text of the bytes (no compression, no key); returns its length.
int64_t HxBlobTextEncode(const void* bytes, int64_t length, std::u16string& out, int lineLength);
// Decodes plain nibble text; with a null buffer only counts. Returns the byte count.
int64_t HxBlobTextDecode(const char16_t* text, BYTE* buffer);

// Characters the text needs, terminator included; writes it when output is given.
int64_t HxNibbleEncodeA(const void* bytes, int64_t length, char* output, int lineLength);
int64_t HxNibbleEncodeW(const void* bytes, int64_t length, char16_t* output, int lineLength);
// Bytes decoded (written when output is given).
int64_t HxNibbleDecodeA(const char* text, BYTE* output);
int64_t HxNibbleDecodeW(const char16_t* text, BYTE* output);
