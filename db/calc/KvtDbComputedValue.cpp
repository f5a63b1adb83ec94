// Computed cells of an attribute table: rank and live formula values turned
// into the bytes of the field's type, in storage the cell reference owns.
#include "db/calc/KvtDbComputedValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbServices.h"
#include "db/KvtDbValueRecords.h"
#include "platform/com/OleDecimal.h"
#include "util/HxNumber.h"
#include "util/HxRecords.h"
#include "util/HxSafeCopy.h"
#include "util/HxWideText.h"

namespace {

// The zero fill matters to the callers: OwnText gets its terminating zero from it, and OwnNumber
// and the record cases get zeros in whatever bytes they don't write.
std::shared_ptr<uint8_t[]> NewBytes(size_t n) {
  std::shared_ptr<uint8_t[]> bytes(new uint8_t[n]);
  std::memset(bytes.get(), 0, n);
  return bytes;
}

// Stores a computed value of n bytes into the reference.
void Own(_DBFIELD_DATA* out, const std::shared_ptr<uint8_t[]>& bytes) {
  out->pHolder = std::shared_ptr<const void>(bytes, bytes.get());
  out->pValue = bytes.get();
}

// The buffer is 16 bytes for every T, enough for the largest type stored here, a DECIMAL. A 4-byte
// integer leaves the other 12 bytes zero.
template <typename T>
void OwnNumber(_DBFIELD_DATA* out, T value) {
  auto bytes = NewBytes(16);
  std::memcpy(bytes.get(), &value, sizeof value);
  Own(out, bytes);
}

// Cuts the text to one unit less than the configured length so that the terminating zero still
// fits: a setting of 256 keeps at most 255 units.
void OwnText(_DBFIELD_DATA* out, const std::u16string& text) {
  const size_t limit = static_cast<size_t>(KvtDbCalcRingSettings().nTextLength) - 1;
  const size_t n = std::min(text.size(), limit);
  auto bytes = NewBytes((n + 1) * sizeof(char16_t));
  std::memcpy(bytes.get(), text.data(), n * sizeof(char16_t));
  Own(out, bytes);
}

}  // namespace

// The first channel goes into the low byte, as COLORREF orders them: tokens 255, 128 and 0 give
// 255 + 128 * 256 = 33023. Each channel keeps only its low 8 bits, so 256 becomes 0. With fewer
// than three tokens the color is set to 0 and the answer is 0.
int ParseRgbText(const char16_t* text, COLORREF* color) {
  KvtTokenList tokens(text, u"RGB(,:)", 4096, 3);
  if (tokens.size() < 3) {
    if (color) *color = 0;
    return 0;
  }
  const auto channel = [&](size_t i) { return static_cast<COLORREF>(HxToInt(tokens[i]) & 0xFF); };
  if (color) *color = channel(0) | channel(1) << 8 | channel(2) << 16;
  return 1;
}

int ComputeValue(KvtDb& table, int field, int record, _DBFIELD_DATA* out) {
  KvtDbField* f = table.GetField(field);
  KvtDbServices& services = KvtDbGetServices();
  if (DbIsRank(f)) {
    OwnNumber<int32_t>(out, services.GetRankValue(table, field, record));
    return 2;
  }
  double number = 0.0;
  std::u16string text;
  const int kind = services.CalcFieldValue(table, field, record, &number, &text);
  // A result that is neither number nor text counts as 0, so a text field shows "0" for it.
  if (kind != kDbCalcNumber && kind != kDbCalcText) number = 0.0;
  if (kind == kDbCalcText) {
    COLORREF rgb = 0;
    // A color field first tries the text as an RGB triple and falls back to a plain number; the
    // other types go straight to the number.
    number = f->Type == kFtColor && ParseRgbText(text.c_str(), &rgb) ? static_cast<double>(rgb)
                                                                       : HxParseNumber(text.c_str());
  }
  // Shared by the record types at the end of the switch, which break to reach the final Own; the
  // number and text cases return with storage of their own.
  auto record_ = NewBytes(kTextAttribSize + 4);
  switch (f->GetBaseType()) {
    case kFtInteger:
    case kFtColor:
    case kFtTextAlign:
      OwnNumber<int32_t>(out, HxRound(number));
      return 2;
    case kFtReal:
    case kFtRotation:
      OwnNumber<double>(out, number);
      return 2;
    case kFtInteger64:
      // The cast drops the fraction, so 2.7 gives 2. The bound lies just under the 64-bit limit of
      // about 9.22e18, because casting a double outside the range, or NaN, is undefined; such
      // values are stored as 0.
      OwnNumber<int64_t>(out, std::isfinite(number) && std::fabs(number) < 9.2e18 ? static_cast<int64_t>(number) : 0);
      return 2;
    case kFtBool:
      OwnNumber<int32_t>(out, std::isfinite(number) && std::fabs(number) < 2.1e9 ? static_cast<int32_t>(number) : 0);
      return 2;
    case kFtDecimal: {
      DECIMAL d{};
      // A text result is converted directly, not through the double, which would keep only about
      // 15 to 17 digits. A failed conversion stores zero.
      if (kind == kDbCalcText ? VarDecFromStr(text.c_str(), 0, 0, &d) != S_OK : VarDecFromR8(number, &d) != S_OK)
        d = DECIMAL{};
      OwnNumber<DECIMAL>(out, d);
      return 2;
    }
    case kFtFontFace:
      // A text that isn't a font description is taken as a face name, with the size, weight and
      // other properties coming from the table's font.
      if (!TextToFont(text.c_str(), record_.get())) {
        KvtFontFaceRecord font{};
        font.Size = kFontFaceSize;
        font.Font = table.GetFont();
        HxSafeCopy(font.Font.lfFaceName, text.c_str(), LF_FACESIZE);
        PutValueRecord(record_.get(), font);
      }
      break;
    case kFtTextSize: TextToTextSize(text.c_str(), record_.get()); break;
    case kFtScaleCtrl: TextToScaleCtrl(text.c_str(), record_.get()); break;
    case kFtTextBox: TextToTextBox(text.c_str(), record_.get()); break;
    case kFtTextAttrib: TextToTextAttrib(text.c_str(), record_.get()); break;
    default:
      OwnText(out, kind == kDbCalcText ? text : number == 0.0 ? std::u16string(u"0") : HxFormatNumber(number, 15));
      return 2;
  }
  Own(out, record_);
  return 2;
}
