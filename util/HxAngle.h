// Angles in degrees as sexagesimal text and back: degrees-minutes-seconds
// ("139:45:30.250") and degrees with decimal minutes ("139:45.504"), alone or
// with hemisphere letters, and position pairs ("E139:45:30 N35:40:10";
// the decimal-minutes pair puts the latitude first).
//
// The formatters write into the caller's buffer (capacity units, terminated,
// cut to fit) or, given no buffer, into a buffer of their own per thread that
// the next call of the same formatter on that thread overwrites.
#pragma once

#include <cstddef>
#include <string>

#include "util/HxArray.h"
#include "util/HxRecords.h"

constexpr size_t kHxDmsBufferSize = 256;
constexpr size_t kHxDmBufferSize = 128;
constexpr size_t kHxLonLatDmsBufferSize = 104;  // HxFormatLonDms, HxFormatLatDms
constexpr size_t kHxPairBufferSize = 200;       // HxFormatLonLat, HxFormatLatLonDm

// d:mm:ss with `decimals` decimals of the seconds (a negative count counts as 0).
char16_t* HxFormatDms(double degrees, int decimals, char16_t* buffer = nullptr, size_t capacity = kHxDmsBufferSize);
std::u16string HxDmsText(double degrees, int decimals);

// d:mm followed by `decimals` decimals of the minutes.
char16_t* HxFormatDm(double degrees, unsigned decimals, char16_t* buffer = nullptr, size_t capacity = kHxDmBufferSize);
std::u16string HxDmText(double degrees, int decimals);

// "E"/"W" or "N"/"S" and the seconds form of the magnitude, after folding the
// angle into -180..180 or -90..90.
char16_t* HxFormatLonDms(double longitude, int decimals, char16_t* buffer = nullptr,
                         size_t capacity = kHxLonLatDmsBufferSize);
char16_t* HxFormatLatDms(double latitude, int decimals, char16_t* buffer = nullptr,
                         size_t capacity = kHxLonLatDmsBufferSize);
std::u16string HxLonDmsText(double longitude, int decimals);
std::u16string HxLatDmsText(double latitude, int decimals);

// "E139:30:00 S35:15:00": x as the longitude, y as the latitude.
char16_t* HxFormatLonLat(const _FPOINT& position, int decimals, char16_t* buffer = nullptr,
                         size_t capacity = kHxPairBufferSize);
// "S35:15.000 E139:30.000": latitude first, decimal minutes.
char16_t* HxFormatLatLonDm(const _FPOINT& position, int decimals, char16_t* buffer = nullptr,
                           size_t capacity = kHxPairBufferSize);

// The three fields of the seconds form: degrees ("%d", with "-" for a
// negative angle), minutes ("%02d") and seconds.
void HxSplitDms(double degrees, int decimals, CStringArray& fields);

// The seconds form and its variants: a leading "-", "S" or "W" negates ("+",
// "N", "E" are skipped); fields separated by any of . ; : , * / blank and the
// full-width colon, semicolon and katakana middle dot. A minutes field of more
// than two digits holds the minutes in its first two; when no seconds field
// follows, the rest of it is the seconds ("35:4010" is 35:40:10).
double HxParseDegrees(const char16_t* text);
// The angle of the seconds form's fields as HxParseDegrees adds them up.
double HxDegreesFromDms(bool negative, int degrees, double minutes, double seconds);
// What HxParseDegrees reads back from HxDmsText(degrees, decimals), worked out
// from the fields without writing and parsing the text.
double HxDmsReadBack(double degrees, int decimals);
// Degrees and decimal minutes ("139:45.504"), with the sign letters above.
double HxParseDm(const char16_t* text);
// A blank-separated pair, longitude first: "E"/"W"/"-" before the longitude
// and "N"/"S"/"-" before the latitude; "W", "S" and "-" negate.
_FPOINT HxParseLonLat(const char16_t* text);
// A decimal-minutes pair whose roles follow its letters: an unmarked or
// "N"/"S" first value is the latitude, "E"/"W"/"-" makes it the longitude;
// an unmarked or "E"/"W" second value is the longitude, "N"/"S"/"-" the latitude.
_FPOINT HxParseLatLonDm(const char16_t* text);
