#include "net/http/HxUrlEncode.h"

#include <vector>

#include "util/HxCodePage.h"
#include "util/HxConf.h"
#include "util/HxEncoding.h"
#include "util/HxUrlBytes.h"

namespace {

std::string Narrow(const char16_t* text) { return HxToString(text, HxNarrowCodePageInUse()); }

uint16_t ConstantOf(const char16_t* key, uint16_t fallback) {
  return static_cast<uint16_t>(HxConfGetInt(u"HxHttpClient", key, fallback) & 0xFFFF);
}

}  // namespace

std::string HxUrlEncodeBytes(const std::string& narrow) {
  return HxUrlEncodeNarrow(narrow, HxNarrowCodePageInUse());
}

void HxUrlEncode(const char16_t* text, std::u16string& out) {
  out.clear();
  const std::string encoded = HxUrlEncodeBytes(Narrow(text));
  out.assign(encoded.begin(), encoded.end());  // plain ASCII
}

std::u16string& HxUrlEncodeUtf8(std::u16string& out, const char16_t* text) {
  out.clear();
  if (!text || !*text) return out;
  const std::string encoded = HxUrlEncodeBytes(HxToString(text, 65001));
  out.assign(encoded.begin(), encoded.end());
  return out;
}

std::u16string HxUrlEncodeString(const char16_t* text) {
  std::u16string out;
  HxUrlEncode(text, out);
  return out;
}

std::u16string HxHexScrambleText(const char16_t* text, const HxHexScrambleConst& constants) {
  const std::string narrow = Narrow(text);
  if (narrow.empty()) return {};
  std::vector<char> output(narrow.size() * 3 + 5, 0);
  HxHexScramble(output.data(), reinterpret_cast<const uint8_t*>(narrow.data()), static_cast<int>(narrow.size()),
                constants);
  const std::string scrambled(output.data());
  return std::u16string(scrambled.begin(), scrambled.end());
}

HxHexScrambleConst HxHttpScrambleConstants() {
  HxHexScrambleConst c = kHexScrambleDefault;
  c.mask = static_cast<uint16_t>(ConstantOf(u"ScrambleMask", c.mask) & 0xFFF);
  c.addBefore = ConstantOf(u"ScrambleAddBefore", c.addBefore);
  c.addAfter = ConstantOf(u"ScrambleAddAfter", c.addAfter);
  c.offset = ConstantOf(u"ScrambleOffset", c.offset);
  return c;
}
