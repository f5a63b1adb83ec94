/*
 * Maps EPSG codes to the fields that describe a frame's coordinate system, and back. Parse digs
 * the number out of a text and hands it to SetCode, which fills the kei, zone, datum and flags
 * that GetName turns into a label and ApplyTo writes into a block. GetEpsgCode goes the other way,
 * from block to code. BlockFromEpsgCode keeps its own ranges and return kinds and does not call
 * SetCode, so a range changed in one does not change in the other.
 */
#include "coord/EpsgCrs.h"

#include "util/HxFormat.h"
#include "util/HxWideText.h"

#include <string>

// The first matching range wins, and an unknown code leaves Status at 0 with the number still held
// in Code.
int EpsgCrs::SetCode(int c) {
  Clear();
  Code = c;
  auto set = [&](int kei, int zone, int datum, int status) {
    Kei = kei;
    Zone = zone;
    Datum = datum;
    Status = status;
    return Status;
  };
  if (c >= 30161 && c <= 30179) return set(c - 30160, 0, 0, 1);
  if (c >= 32601 && c <= 32799) {
    Wgs84 = 1;
    // The last two digits carry the zone, and the remainder by 61 leaves 1 to 60 as they are:
    // 32654 gives 54.
    return set(0, (c % 100) % 61, 1, 1);
  }
  if (c >= 32000 && c <= 32599) {
    Wgs72 = 1;
    return set(0, (c % 100) % 61, 1, 1);
  }
  // This wide range must stay below the narrower ones inside it: placed first, it would take
  // 30169, which is kei 9, for a UTM code.
  if (c >= 20000 && c <= 32599) return set(0, (c % 100) % 61, 0, 2);
  if (c >= 2443 && c <= 2461) return set(c - 2442, 0, 1, 1);
  if (c >= 6669 && c <= 6687) return set(c - 6668, 0, 2, 1);
  if (c >= 3092 && c <= 3096) return set(0, c - 3041, 0, 1);
  if (c >= 3097 && c <= 3101) return set(0, c - 3046, 1, 1);
  if (c >= 6688 && c <= 6692) return set(0, c - 6637, 2, 1);
  if (c == 4301) return set(0, 0, 0, 1);
  if (c == 4612 || c == 6612) return set(0, 0, 1, 1);
  if (c == 6668) return set(0, 0, 2, 1);
  if (c == 4326) {
    Wgs84 = 1;
    return set(0, 0, 1, 1);
  }
  if (c == 4019) return set(0, 0, 1, 1);
  if (c == 3857 || c == 900913) {
    Mercator = 1;
    return set(0, 0, 1, 1);
  }
  return 0;
}

// Null or empty text returns before SetCode runs, so the fields keep what they held.
int EpsgCrs::Parse(const char16_t* text) {
  if (!text || !*text) return 0;
  std::u16string s(HxView(text));
  HxMakeUpperAscii(s);
  size_t at = s.find(u"EPSG");
  if (at != std::u16string::npos) s = s.substr(at + 4);
  at = s.find(u':');
  if (at != std::u16string::npos) s = s.substr(at + 1);
  int64_t value = HxStrToI64(s);
  // Leading characters are dropped until a positive number can be read. The URN form still has a
  // colon here: "EPSG::6677" has been cut to ":6677", and one more character has to go.
  while (value <= 0 && !s.empty()) {
    s.erase(0, 1);
    value = HxStrToI64(s);
  }
  // A number too large for int becomes 0, a code SetCode does not recognise, instead of being cut
  // to some other code by the cast.
  if (value > 0x7fffffff) value = 0;
  return SetCode(static_cast<int>(value));
}

int EpsgCrs::ParseA(const char* text) {
  if (!text || !*text) return 0;
  return Parse(HxU16FromUtf8(text).c_str());
}

std::u16string EpsgCrs::GetName() const {
  if (Status <= 0) return std::u16string();
  if (Kei > 0) {
    if (Datum == 0) return HxFormat(u"日本測地系 %d 系", Kei);
    if (Datum == 2) return HxFormat(u"世界測地系 %d 系 JGD2011", Kei);
    return HxFormat(u"世界測地系 %d 系", Kei);
  }
  if (Zone > 0) {
    // The WGS flags are tested before the datum because both kinds carry Datum 1 and would
    // otherwise be named as JGD2000 zones.
    if (Wgs84) return HxFormat(u"WGS84 UTM Zone:%d", Zone);
    if (Wgs72) return HxFormat(u"WGS72 UTM Zone:%d", Zone);
    if (Datum == 0) return HxFormat(u"(日本測地系) UTM Zone:%d", Zone);
    if (Datum == 2) return HxFormat(u"(世界測地系) UTM Zone:%d JGD2011", Zone);
    return HxFormat(u"(世界測地系) UTM Zone:%d", Zone);
  }
  if (Wgs84) return u"WGS84 経緯度";
  if (Datum == 0) return u"日本測地系 経緯度";
  if (Datum == 2) return u"世界測地系 経緯度 JGD2011";
  return u"世界測地系 経緯度";
}

int EpsgCrs::ApplyTo(_COORDINFO& block) const {
  if (Status <= 0) return Status;
  block.RectKei = static_cast<uint32_t>(Kei);
  block.UtmZone = static_cast<uint32_t>(Zone);
  block.JGD = static_cast<uint8_t>(Datum & 0xFF);
  // With neither a kei nor a zone the code stands for longitude and latitude, which is type 2;
  // either one makes it a plane frame, type 1.
  block.CoordType = (Kei <= 0 && Zone <= 0) ? 2 : 1;
  if (Mercator == 1) block.WebMercator = 1;
  return Status;
}

int EpsgCrs::ApplyToFrame(CoordInfo& frame) const {
  const int status = ApplyTo(frame.InfoForEdit());
  frame.Update();
  return status;
}

int CoordInfo::GetEpsgCode(const _COORDINFO& c) {
  if (c.CoordType == 2) {
    if (c.WebMercator == 1) return 3857;
    if (c.JGD == 0) return 4301;
    return c.JGD == 2 ? 6668 : 4612;
  }
  // A nonzero UTM zone is looked at before the kei, so a block holding both is reported by its
  // zone.
  if (c.CoordType == 1 && c.UtmZone != 0) {
    const int zone = static_cast<int>(c.UtmZone);
    if (zone > 60) return 0;
    // The datums' own UTM codes cover zones 51..55 only (Tokyo 3092..3096,
    // JGD2000 3097..3101, JGD2011 6688..6692). Elsewhere a JGD frame, which
    // agrees with WGS 84 to centimetres, takes the WGS 84 zone of its
    // hemisphere (a southern zone is held with negative northings); the
    // Tokyo datum has no code there.
    const bool ownCode = zone >= 51 && zone <= 55;
    // Zone 54 gives 3095 for Tokyo, 3100 for JGD2000 and 6691 for JGD2011.
    if (c.JGD == 0) return ownCode ? 3041 + zone : 0;
    if (!ownCode) return (c.RectQP[0].y >= 0.0 ? 32600 : 32700) + zone;
    return c.JGD == 2 ? 6637 + zone : 3046 + zone;
  }
  if (c.CoordType == 1 && c.RectKei != 0) {
    const int kei = static_cast<int>(c.RectKei);
    // Kei 9 gives 30169 for Tokyo, 2451 for JGD2000 and 6677 for JGD2011.
    if (c.JGD == 0) return 30160 + kei;
    return c.JGD == 2 ? 6668 + kei : 2442 + kei;
  }
  return 0;
}

int EpsgCodeFromBlock(const _COORDINFO& c, int* code) {
  // The code of the frame's own datum, as every other report of a frame's code.
  const bool coded = c.CoordType == 1 || c.CoordType == 2;
  if (code) *code = coded ? CoordInfo::GetEpsgCode(c) : 0;
  return coded ? 1 : 0;
}

int BlockFromEpsgCode(int c, int e, _COORDINFO& b) {
  // The ellipsoid supplies a first datum. Branches whose code settles the datum overwrite it
  // below; the 30161, 20000, 4301 and general 4000 branches keep it.
  switch (e) {
    case 7019: case 7025: case 7030: case 7031: case 7032: case 7033: case 7041: case 7043: case 7049:
      b.JGD = 1;
      break;
    default: b.JGD = 0; break;
  }
  auto plane = [&](uint32_t kei, uint32_t zone) {
    b.CoordType = 1;
    b.RectKei = kei;
    b.UtmZone = zone;
  };
  if (c >= 30161 && c <= 30179) {
    plane(static_cast<uint32_t>(c - 30160), 0);
    return 1;
  }
  if (c >= 32601 && c <= 32799) {
    plane(0, static_cast<uint32_t>((c % 100) % 61));
    b.JGD = 1;
    return 4;
  }
  if (c >= 20000 && c <= 29999) {
    plane(0, static_cast<uint32_t>((c % 100) % 61));
    return 4;
  }
  // Tokyo UTM 51N..55N and the JGD2011 codes, which the JGD2000 range below would misread.
  if (c >= 3092 && c <= 3096) {
    plane(0, static_cast<uint32_t>(c - 3041));
    b.JGD = 0;
    return 4;
  }
  if (c >= 6669 && c <= 6687) {
    plane(static_cast<uint32_t>(c - 6668), 0);
    b.JGD = 2;
    return 1;
  }
  if (c >= 6688 && c <= 6692) {
    plane(0, static_cast<uint32_t>(c - 6637));
    b.JGD = 2;
    return 4;
  }
  if (c == 6668) {
    b.CoordType = 2;
    b.JGD = 2;
    return 2;
  }
  if (c >= 3046 && c <= 3105) {
    plane(0, static_cast<uint32_t>(c - 3046));
    b.JGD = 1;
    return 4;
  }
  if (c >= 2443 && c <= 2461) {
    plane(static_cast<uint32_t>(c - 2442), 0);
    b.JGD = 1;
    return 1;
  }
  if (c == 4301) {
    b.CoordType = 2;
    return 2;
  }
  if (c == 4019 || c == 4326 || c == 4612) {
    b.CoordType = 2;
    b.JGD = 1;
    return 2;
  }
  // Has to follow the tests for 4019, 4301, 4326 and 4612, which lie in this range but are degree
  // systems.
  if (c >= 4000 && c <= 4998) {
    b.CoordType = 1;
    b.RectKei = 0;
    return 4;
  }
  return 0;
}
