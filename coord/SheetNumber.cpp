/*
 * Translates between sheet-number text and rectangles in integer metres. A number is two zone
 * digits, a row letter and column letter for a block 40 km wide and 30 km high, a row digit and
 * column digit for a 4 km by 3 km cell, and a suffix for the finer scales. Parsing starts from the
 * block's north-west corner and moves it south and east. Formatting first makes the 1:2500 text,
 * and the other scales then edit its tail.
 */
#include "coord/SheetNumber.h"

#include "util/HxWideText.h"

#include <cstring>

namespace {

bool IsUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool IsColumn(char16_t c) { return c >= u'A' && c <= u'H'; }

// Floor division and a non-negative remainder.
int FloorDiv(int a, int b) { return a / b - ((a % b != 0 && ((a < 0) != (b < 0))) ? 1 : 0); }
int Mod(int a, int b) { return ((a % b) + b) % b; }

int CopyOut(const std::u16string& text, char16_t* buffer) {
  // The terminator is copied too. The longest text has nine characters (a two-letter row and a
  // two-character suffix), hence ten in the buffer.
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return 1;
}

}  // namespace

int ParseSheetNumber(const char16_t* text, SheetRect& rect, int* zoneOut, int* scaleOut) {
  if (!text) return 0;
  std::u16string s(HxView(text));
  if (s.size() > 1023) s.resize(1023);  // the number is read from the first 1023 characters
  while (!s.empty() && s.back() == u' ') s.pop_back();
  for (auto& ch : s)
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
  if (s.size() < 2 || !HxIsDigit(s[0]) || !HxIsDigit(s[1])) return 0;
  const int zone = (s[0] - u'0') * 10 + (s[1] - u'0');
  if (zone > 19) return 0;
  if (s.size() < 6 || !IsUpper(s[2])) return 0;
  int north = 0, west = 0;
  // Rows north of A are written AZ, AY, AX, with north edges at 330, 360 and 390 km. X to Z cannot
  // be columns, which end at H. Dropping the second letter puts the remaining characters at the
  // same positions as in a one-letter row.
  if (s[2] == u'A' && (s[3] == u'X' || s[3] == u'Y' || s[3] == u'Z')) {
    if (!IsColumn(s[4])) return 0;
    north = 300 + 30 * (91 - s[3]);
    west = 40 * (s[4] - u'A') - 160;
    s.erase(3, 1);
  } else if (s[2] == u'Z' && s[3] >= u'A' && s[3] <= u'E' && IsColumn(s[4])) {
    // ZA to ZE continue south of row Z, whose north edge is -450 km. A column letter in the fifth
    // place tells them from row Z with column A to E, where a digit stands there.
    north = -480 - 30 * (s[3] - u'A');
    west = 40 * (s[4] - u'A') - 160;
    s.erase(3, 1);
  } else {
    if (!IsColumn(s[3])) return 0;
    // In "09ld162", row L gives -30 km and column D gives -40 km.
    north = 300 - 30 * (s[2] - u'A');
    west = 40 * (s[3] - u'A') - 160;
  }
  // The length is tested again because the erase above may have left only five characters.
  if (s.size() < 6 || !HxIsDigit(s[4]) || !HxIsDigit(s[5])) return 0;
  north = north * 1000 - 3000 * (s[4] - u'0');
  west = west * 1000 + 4000 * (s[5] - u'0');
  int scale = 0;
  if (s.size() == 6) {
    scale = 5000;
  } else if (s.size() == 7) {
    const char16_t q = s[6];
    if (q < u'1' || q > u'4') return 0;
    // Quadrants run 1 north-west, 2 north-east, 3 south-west, 4 south-east. "09ld162" thus ends
    // with west -14000 and north -33000.
    if (q == u'2' || q == u'4') west += 2000;
    if (q == u'3' || q == u'4') north -= 1500;
    scale = 2500;
  } else if (s.size() == 8 && HxIsDigit(s[6]) && HxIsDigit(s[7])) {
    north -= 300 * (s[6] - u'0');
    west += 400 * (s[7] - u'0');
    scale = 500;
  } else if (s.size() == 8) {
    if (s[6] < u'0' || s[6] > u'4' || s[7] < u'A' || s[7] > u'E') return 0;
    north -= 600 * (s[6] - u'0');
    west += 800 * (s[7] - u'A');
    scale = 1000;
  } else {
    return 0;
  }
  // The width is 4000, 2000, 800 or 400 m as the scale goes from 5000 to 500, and the height is
  // three quarters of it.
  const int w = scale * 4000 / 5000, h = w * 3 / 4;
  rect.west = west;
  rect.south = north - h;
  rect.east = west + w;
  rect.north = north;
  if (zoneOut) *zoneOut = zone;
  if (scaleOut) *scaleOut = scale;
  return 1;
}

int ParseSheetNumber(const char16_t* text, _FRECT& rect, int* zone, int* scale) {
  SheetRect r;
  if (!ParseSheetNumber(text, r, zone, scale)) return 0;
  rect = _FRECT(r.west, r.south, r.east, r.north);
  return 1;
}

namespace {

// The 1:2500 text; ok is cleared when a block letter is outside 'A'..'Z'.
std::u16string Make2500(int zone, int x, int y, bool& ok) {
  std::u16string t;
  t += static_cast<char16_t>(u'0' + Mod(zone / 10, 10));
  t += static_cast<char16_t>(u'0' + Mod(zone, 10));
  // Snaps to the south-west corner of the 2000 by 1500 m sheet, rounding down for negative values
  // too: (-13500, -34000) gives (-14000, -34500), which the steps below turn into "09ld162" for
  // zone 9.
  const int X = FloorDiv(x, 2000) * 2000, Y = FloorDiv(y, 1500) * 1500;
  const bool south = Mod(Y, 3000) == 0, westHalf = Mod(X, 4000) == 0;
  const char16_t quadrant = south ? (westHalf ? u'3' : u'4') : (westHalf ? u'1' : u'2');
  const char16_t colDigit = static_cast<char16_t>(u'0' + Mod(X, 40000) / 4000);
  // Row digits count from the north but the remainder grows from the south, hence the subtraction
  // from 9.
  const char16_t rowDigit = static_cast<char16_t>(u'9' - Mod(Y, 30000) / 3000);
  const int colLetter = u'A' + FloorDiv(FloorDiv(X, 1000) + 160, 40);
  // The sheet's north edge in kilometres, which picks the row letter: up to 300 is A or further
  // south, above it the two-letter rows begin with AZ.
  const int o = HxRound((Y + 1500) / 1000.0);
  ok = true;
  auto put = [&](int c) {
    if (c < u'A' || c > u'Z') ok = false;
    t += static_cast<char16_t>(c);
  };
  if (o <= 300) {
    const int r = (300 - o) / 30;
    if (r < 26) {
      put(u'A' + r);
    } else {
      put(u'Z');
      put(u'A' + (r - 26));
    }
  } else {
    put(u'A');
    put(u'Z' - (o - 301) / 30);
  }
  put(colLetter);
  t += rowDigit;
  t += colDigit;
  t += quadrant;
  HxMakeLowerAscii(t);
  return t;
}

}  // namespace

int SheetNumber2500(int zone, int x, int y, char16_t* buffer) {
  bool ok = true;
  CopyOut(Make2500(zone, x, y, ok), buffer);
  return ok ? 1 : 0;
}

int SheetNumber5000(int zone, int x, int y, char16_t* buffer) {
  bool ok = true;
  std::u16string t = Make2500(zone, x, y, ok);
  t.pop_back();
  CopyOut(t, buffer);
  return ok ? 1 : 0;
}

namespace {

// The finer sheets: the 1:2500 quadrant digit becomes the row (counted from the
// north) and a column character is appended.
int MakeFine(int zone, int x, int y, char16_t* buffer, char16_t lastRow, int height, char16_t firstColumn, int width) {
  bool ok = true;
  std::u16string t = Make2500(zone, x, y, ok);
  // For (-13500, -34000) at 1:1000 the remainders are 2500 and 2000, giving row '4' - 3 = '1' and
  // column 'a' + 3 = 'd', so "09ld161d".
  t.back() = static_cast<char16_t>(lastRow - Mod(y, 3000) / height);
  t += static_cast<char16_t>(firstColumn + Mod(x, 4000) / width);
  CopyOut(t, buffer);
  return ok ? 1 : 0;
}

}  // namespace

int SheetNumber1000(int zone, int x, int y, char16_t* buffer) { return MakeFine(zone, x, y, buffer, u'4', 600, u'a', 800); }

int SheetNumber500(int zone, int x, int y, char16_t* buffer) { return MakeFine(zone, x, y, buffer, u'9', 300, u'0', 400); }

int SheetNumberFromPlane(int zone, int x, int y, int scale, char16_t* buffer) {
  switch (scale) {
    case 500: return SheetNumber500(zone, x, y, buffer);
    case 1000: return SheetNumber1000(zone, x, y, buffer);
    case 5000: return SheetNumber5000(zone, x, y, buffer);
    default: return SheetNumber2500(zone, x, y, buffer);
  }
}

std::u16string SheetNumberString(int zone, int x, int y, int scale) {
  char16_t buffer[16] = {};
  SheetNumberFromPlane(zone, x, y, scale, buffer);
  return buffer;
}
