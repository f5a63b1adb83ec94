// libFuzzer harness of the address texts: the bytes after the first are a
// UTF-16 text (little-endian pairs). The first byte chooses the entry point:
// 0 the normalisers (address form, match form with its position map, the
// kanji numerals and their rewriting as digits) into buffers of several
// sizes, 1 a town-name match (text and name split at the first line feed),
// 2 an address parsed and looked up in a small dictionary of two prefectures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "coord/AddressDict.h"
#include "coord/AddressDictText.h"

namespace {

void Normalisers(const std::u16string& text) {
  for (int size : {4, 16, static_cast<int>(text.size()) + 8}) {
    std::vector<char16_t> out(static_cast<size_t>(size) + 1, u'\xFFFF');
    const int n = NormalizeAddress(text.c_str(), out.data(), size);
    if (n < 0 || n > size) std::abort();
    std::vector<int> map(static_cast<size_t>(size), -1);
    const int m = NormalizeForMatch(text.c_str(), out.data(), size, map.data());
    if (m < 0 || m > size) std::abort();
    KanjiNumber(text.c_str());
    size_t run = 0;
    while (run < text.size() && IsNumeralChar(text[run])) ++run;
    KanjiDigitsToNumerals(text.c_str(), static_cast<int>(run), out.data(), size);
  }
  NormalizeForMatch(std::u16string_view(text));
  for (size_t i = 0; i < text.size() && i < 64; ++i) IsConnectiveKatakanaAt(text, i);
}

AddressDictionary& Dictionary() {
  static AddressDictionary* dictionary = [] {
    auto* d = new AddressDictionary;
    GcPrefecture* tokyo = d->AddPrefecture(u"東京都");
    GcCity* chiyoda = tokyo->AddCity(u"千代田区", u"");
    GcTown* kasumi = chiyoda->AddTown(u"霞が関");
    GcChome* one = kasumi->AddChome(u"１");
    one->AddBlock(u"２", u"３");
    one->AddBlock(u"１０", u"");
    chiyoda->AddTown(u"大手町")->AddChome(u"")->AddBlock(u"１", u"");
    GcCity* hachioji = tokyo->AddCity(u"八王子市", u"");
    hachioji->AddTown(u"大字元八王子町")->AddChome(u"３")->AddBlock(u"２１", u"４");
    GcPrefecture* hokkaido = d->AddPrefecture(u"北海道");
    GcCity* sapporo = hokkaido->AddCity(u"札幌市", u"中央区");
    sapporo->AddTown(u"北一条西")->AddChome(u"２")->AddBlock(u"５", u"");
    hokkaido->AddCity(u"余市郡", u"余市町")->AddTown(u"黒川町")->AddChome(u"")->AddBlock(u"１９", u"");
    return d;
  }();
  return *dictionary;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 3);
  if (in.mode < 0 || in.size > (1u << 14)) return 0;
  const std::u16string text = kvtfuzz::Utf16Of(in.data, in.size);
  switch (in.mode) {
    case 0:
      Normalisers(text);
      break;
    case 1: {
      const size_t cut = text.find(u'\n');
      const std::u16string a = NormalizeForMatch(text.substr(0, cut));
      const std::u16string b = cut == std::u16string::npos ? a : NormalizeForMatch(text.substr(cut + 1));
      MatchTownName(a, b);
      break;
    }
    case 2: {
      AddressParts parts;
      Dictionary().Parse(text.c_str(), parts);
      _FPOINT xy;
      Dictionary().Lookup(parts, xy);
      break;
    }
  }
  return 0;
}
