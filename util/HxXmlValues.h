// Text forms of the values that the program's XML files carry (numbers, colours,
// points, rectangles, lists, fonts, multi-line texts), escaping for XML output,
// and the accessors that read those values back from a parsed tree.
#pragma once

#include "platform/win/WinTypes.h"
#include "util/HxXmlKit.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>


// Escaping. Every special character becomes its reference; with dropControls,
// units below 32 other than TAB, LF and CR, and U+FFFF, are left out.
std::u16string HxXmlEscape(const std::u16string& text, int dropControls = 1);
// The same appended to out.
void HxAppendXmlEscaped(std::u16string& out, std::u16string_view text, int dropControls = 1);
// Entity and character references decoded; undefined references stay as written.
std::u16string HxXmlUnescape(const std::u16string& text);

// Number, colour and record texts.
std::u16string HxDoubleText(double x);
// Appends HxDoubleText(x) to out.
void HxAppendDoubleText(std::u16string& out, double x);
std::u16string HxFloatText(float x);
std::u16string HxColorText(COLORREF colour);
std::u16string HxArgbText(COLORREF colour);
std::u16string HxFRectText(const _FRECT& r);
std::u16string HxRotRectText(const HxRotRect& r);
std::u16string HxLRectText(const _LRECT& r);
int HxStringArrayContains(const std::u16string& text, const CStringArray& array);

// Conversions used by the readers (leading blanks and a sign allowed; no digits: 0).
int HxXmlToInt(const std::u16string& text);
int64_t HxXmlToInt64(const std::u16string& text);
double HxXmlToDouble(const std::u16string& text);
int HxXmlHexToInt(const std::u16string& text);
int64_t HxXmlHexToInt64(const std::u16string& text);
// "#RRGGBB" as a colour word (red in the low byte).
COLORREF HxXmlParseHashColor(const std::u16string& text);

// Value texts split at blanks, commas, CR, LF and TAB.
COLORREF HxParseColor(const std::u16string& text);
COLORREF HxParseArgb(const std::u16string& text);
int HxParseInt3(const std::u16string& text, int v[3]);
int HxParseDouble3(const std::u16string& text, double v[3]);
int HxParseDouble2(const std::u16string& text, double v[2]);
HxRotRect& HxParseRotRect(HxRotRect& out, const std::u16string& text);
_FRECT& HxParseFRect(_FRECT& out, const std::u16string& text);
_LRECT& HxParseLRect(_LRECT& out, const std::u16string& text);
int HxParseIntList(const std::u16string& text, HxArray<int>& array);
int HxParseDoubleList(const std::u16string& text, HxArray<double>& array);
int HxParsePoints3(const std::u16string& text, HxArray<_FPOINT>& array);
int HxParseLPoints3(const std::u16string& text, HxArray<_LPOINT>& array);
int HxParsePoints(const std::u16string& text, HxArray<_FPOINT>& array);
int HxParseLPoints(const std::u16string& text, HxArray<_LPOINT>& array);
int HxParseStrings(const std::u16string& text, CStringArray& array);

// Element accessors: the element's text is that of its first text or CDATA child.
const std::u16string& HxXmlElementTextRef(const COXParserObject* e);
std::u16string HxXmlElementText(const COXParserObject* e);
int HxXmlElementInt(const COXParserObject* e);
int64_t HxXmlElementInt64(const COXParserObject* e);
double HxXmlElementDouble(const COXParserObject* e);
int HxXmlElementInt3(const COXParserObject* e, int v[3]);
int HxXmlElementDouble3(const COXParserObject* e, double v[3]);
COLORREF HxXmlElementColor(const COXParserObject* e);
COLORREF HxXmlElementArgb(const COXParserObject* e);
HxRotRect& HxXmlElementRotRect(HxRotRect& out, const COXParserObject* e);
_FRECT& HxXmlElementFRect(_FRECT& out, const COXParserObject* e);
_LRECT& HxXmlElementLRect(_LRECT& out, const COXParserObject* e);
int HxXmlElementIntList(const COXParserObject* e, HxArray<int>& array);
int HxXmlElementPoints(const COXParserObject* e, HxArray<_FPOINT>& array);
int HxXmlElementPoints3(const COXParserObject* e, HxArray<_FPOINT>& array);
int HxXmlElementLPoints(const COXParserObject* e, HxArray<_LPOINT>& array);
int HxXmlElementLPoints3(const COXParserObject* e, HxArray<_LPOINT>& array);
int HxXmlElementStrings(const COXParserObject* e, CStringArray& array);
int HxXmlElementCData(const COXParserObject* e, std::u16string& out);
std::u16string HxXmlElementTextCrLf(const COXParserObject* e);

// Byte blocks stored as blob text (decompressed when compressed is nonzero,
// unscrambled with the key text when that is neither null nor empty).
// HxXmlBlobDecode: the content of a text or CDATA object as a new buffer (free
// it with free()), null and count 0 when nothing decodes.
BYTE* HxXmlBlobDecode(const COXParserObject* object, int compressed, const char16_t* key, int& count);
int HxXmlElementBlob(const COXParserObject* object, int compressed, const char16_t* key, HxArray<BYTE>& out);
// The element's text decoded as a blob holding UTF-16 text; 1 when a byte resulted.
int HxXmlElementBlobText(const COXParserObject* e, int compressed, const char16_t* key, std::u16string& out);

// Attribute accessors (string attributes as written, integer attributes by value).
const std::u16string& HxXmlAttrTextRef(const COXAttribute* a);
std::u16string HxXmlAttrText(const COXAttribute* a);
int HxXmlAttrInt(const COXAttribute* a);
double HxXmlAttrDouble(const COXAttribute* a);
int64_t HxXmlAttrInt64(const COXAttribute* a);
int HxXmlAttrHex(const COXAttribute* a);
int64_t HxXmlAttrHex64(const COXAttribute* a);
int HxXmlAttrInt3(const COXAttribute* a, int v[3]);
int HxXmlAttrDouble3(const COXAttribute* a, double v[3]);
int HxXmlAttrDouble2(const COXAttribute* a, double v[2]);
COLORREF HxXmlAttrColor(const COXAttribute* a);
COLORREF HxXmlAttrArgb(const COXAttribute* a);
HxRotRect& HxXmlAttrRotRect(HxRotRect& out, const COXAttribute* a);
_FRECT& HxXmlAttrFRect(_FRECT& out, const COXAttribute* a);
_LRECT& HxXmlAttrLRect(_LRECT& out, const COXAttribute* a);
int HxXmlAttrIntList(const COXAttribute* a, HxArray<int>& array);
int HxXmlAttrPoints(const COXAttribute* a, HxArray<_FPOINT>& array);
int HxXmlAttrPoints3(const COXAttribute* a, HxArray<_FPOINT>& array);
int HxXmlAttrLPoints(const COXAttribute* a, HxArray<_LPOINT>& array);
int HxXmlAttrLPoints3(const COXAttribute* a, HxArray<_LPOINT>& array);
int HxXmlAttrStrings(const COXAttribute* a, CStringArray& array);

// Font element: starts from the default GUI font; the colour is written only
// when a Color attribute exists. Always 1.
int HxXmlReadFont(const COXParserElement* e, LOGFONTW& font, COLORREF& colour);
// The default GUI font the reader starts from.
LOGFONTW HxXmlDefaultGuiFont();

// An element or attribute name taken from data, made safe to write: units that
// would end or break the markup (blanks, controls, < > & " ' = / ? !) become
// '_', and an empty name becomes "_". A well-formed name is returned unchanged.
std::u16string HxXmlMarkupName(const std::u16string& name);
// Comment text that cannot end the comment early ("--" becomes "- -").
std::u16string HxXmlCommentText(const std::u16string& text);
