// libFuzzer harness of the text readers (first byte: entry point): 0 number,
// fraction, integer and hex scanners, 1 angle texts, 2 date and colour texts,
// 3 the token and CSV splitters, 4 blob text (plain, deflated, keyed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "FuzzSupport.h"
#include "util/HxAngle.h"
#include "util/HxBlobText.h"
#include "util/HxColor.h"
#include "util/HxDateText.h"
#include "util/HxNumber.h"
#include "util/HxTokenizer.h"
#include "util/HxWideText.h"

namespace {

// Runs each splitter to its end on a copy of its own, because they take a writable buffer. A null
// first argument continues the previous text, so one loop must finish before the same splitter
// starts on another text.
void Splitters(const std::u16string& text) {
  std::u16string a = text;
  int quoted = 0;
  for (char16_t* t = HxTokenizeNext(a.data(), u" ,\t", &quoted); t; t = HxTokenizeNext(nullptr, u" ,\t", &quoted)) {
  }
  std::u16string b = text;
  for (char16_t* t = HxCsvNext(b.data()); t; t = HxCsvNext(nullptr)) {
  }
  std::u16string c = text;
  // This splitter keeps its position in the caller's cursor, unlike the other three, which are
  // continued with nothing but null.
  char16_t* cursor = nullptr;
  for (char16_t* t = HxCsvTokenize(c.data(), &cursor); t; t = HxCsvTokenize(nullptr, &cursor)) {
  }
  std::u16string d = text;
  for (char16_t* t = HxStrTok(d.data(), u";:"); t; t = HxStrTok(nullptr, u";:")) {
  }
  std::u16string e = text;
  HxUnquote(e.data());
}

// Bit 0 of the flags turns compression on and bit 1 sets a key: 1 is compressed without a key, 3
// is both.
void Blob(const std::string& narrow, const std::u16string& wide, int flags) {
  HxBlobText blob;
  blob.SetCompress(flags & 1);
  if (flags & 2) blob.SetKey("fuzz");
  // Limits decoded output to 4 MiB, so a short deflated input cannot ask for huge memory.
  blob.SetMaxDecoded(1u << 22);
  int64_t length = 0;
  std::free(blob.DecodeA(narrow.c_str(), &length));
  std::free(blob.DecodeW(wide.c_str(), &length));
  // The first call has no output and only returns the count; the second fills a buffer of exactly
  // that size, so one byte too many is a heap overflow a sanitizer can see. Zero, negative and 4
  // MiB or larger counts are skipped.
  const int64_t count = HxBlobTextDecode(wide.c_str(), nullptr);
  if (count > 0 && count < (1 << 22)) {
    std::string out(static_cast<size_t>(count), '\0');
    HxBlobTextDecode(wide.c_str(), reinterpret_cast<BYTE*>(out.data()));
  }
  const int64_t nibbles = HxNibbleDecodeA(narrow.c_str(), nullptr);
  if (nibbles > 0 && nibbles < (1 << 22)) {
    std::string out(static_cast<size_t>(nibbles), '\0');
    HxNibbleDecodeA(narrow.c_str(), reinterpret_cast<BYTE*>(out.data()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 5);
  if (in.mode < 0 || in.size > (1u << 16)) return 0;
  const std::string narrow(reinterpret_cast<const char*>(in.data), in.size);
  // Cut at the first zero byte so that the length passed on agrees with the terminator: the bytes
  // 1, 2, zero, 3 give a length of 2.
  const std::string terminated = narrow.c_str();  // the readers take terminated texts
  const std::u16string text = HxU16FromUtf8(narrow);
  const int length = static_cast<int>(terminated.size());
  switch (in.mode) {
    case 0:
      HxParseNumber(text.c_str());
      HxParseFraction(text.c_str());
      HxParseIntA(terminated.c_str(), length);
      HxParseInt64A(terminated.c_str(), length);
      HxParseHexA(terminated.c_str(), length);
      HxParseHex64A(terminated.c_str(), length);
      HxHexToIntA(terminated.c_str());
      // The wide readers need the wide text's own length, as a two-byte UTF-8 character becomes
      // one UTF-16 unit.
      HxParseIntW(text.c_str(), static_cast<int>(text.size()));
      HxParseInt64W(text.c_str(), static_cast<int>(text.size()));
      HxHexToInt64W(text.c_str());
      HxFieldToDoubleA(terminated.c_str(), length);
      HxFieldToDoubleW(text.c_str(), static_cast<int>(text.size()));
      break;
    case 1:
      HxParseDegrees(text.c_str());
      HxParseDm(text.c_str());
      break;
    case 2: {
      time_t when = 0;
      HxParseDateTime(text.c_str(), when);
      HxParseColorText(text.c_str());
      HxNamedColorFind(text.c_str());
      break;
    }
    case 3: Splitters(text); break;
    // The first payload byte serves as flags and stays part of the text; an empty payload gives
    // flags 0.
    default: Blob(terminated, text, in.size ? in.data[0] : 0); break;
  }
  return 0;
}
