// Text of VARIANT values from outside databases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/KvtDbVariant.h"
#include "util/HxWideText.h"

namespace {

// Sets the type tag alone; the caller then fills the member that belongs to that type.
VARIANT Make(VARTYPE vt) {
  VARIANT v;
  v.vt = vt;
  return v;
}

TEST(VariantToText, ValuesByType) {
  VARIANT i4 = Make(VT_I4);
  i4.lVal = 42;
  VARIANT i2 = Make(VT_I2);
  i2.iVal = -7;
  VARIANT r8 = Make(VT_R8);
  r8.dblVal = 1.5;
  VARIANT r4 = Make(VT_R4);
  // 0.25 has an exact float form, so the expected digits contain no rounding noise.
  r4.fltVal = 0.25f;
  VARIANT yes = Make(VT_BOOL);
  yes.boolVal = VARIANT_TRUE;
  VARIANT no = Make(VT_BOOL);
  VARIANT ui1 = Make(VT_UI1);
  ui1.bVal = 200;
  VARIANT str = Make(VT_BSTR);
  str.bstrVal = u"道路";
  VARIANT cy = Make(VT_CY);
  cy.cyVal.int64 = 12345678;  // 1234.5678
  VARIANT date = Make(VT_DATE);
  // The whole part counts days from 1899-12-30 and the fraction is the time of day, so .5 is noon.
  date.date = 45356.5;  // 2024-03-05 12:00
  VARIANT dec = Make(VT_DECIMAL);
  // The scale of the decimal is not kept in the text: -12.50 comes out as -12.5.
  VarDecFromStr(u"-12.50", 0, 0, &dec.decVal);
  struct Case {
    const VARIANT* v;
    std::u16string text;
  } cases[] = {
      {&i4, u"42"},
      {&i2, u"-7"},
      {&r8, u"   1.5000000000000000e+00"},
      {&r4, u" 2.50000000e-01"},
      {&yes, u"1"},
      {&no, u"0"},
      {&ui1, u"200"},
      {&str, u"道路"},
      {&cy, u"1234.5678"},
      {&date, u"2024/03/05 12:00:00"},
      {&dec, u"-12.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(VariantToText(*c.v), c.text) << c.v->vt;
  // Doubles are padded on the left to 25 characters: 1.5 takes 22 in this form, so three spaces
  // come first.
  EXPECT_EQ(VariantToText(r8).size(), 25u);
}

// Types without a value text show their name, and some, such as VT_I1, show nothing. The array
// prefix comes before the pointer prefix, and a prefix stays even where the type has no name, as
// for VT_DECIMAL.
TEST(VariantToText, TypeNamesAndFlags) {
  struct Case {
    VARTYPE vt;
    const char16_t* text;
  } cases[] = {
      {VT_EMPTY, u""},
      {VT_NULL, u""},
      {VT_DISPATCH, u"VT_DISPATCH"},
      {VT_I8, u"VT_I8"},
      {VT_CLSID, u"VT_CLSID"},
      {VT_I1, u""},
      {VT_ARRAY | VT_I4, u"Array of VT_I4"},
      {VT_BYREF | VT_BSTR, u"Pointer to VT_BSTR"},
      {VT_ARRAY | VT_BYREF | VT_R8, u"Array of Pointer to VT_R8"},
      {VT_ARRAY | VT_DECIMAL, u"Array of "},
      {VT_BYREF | VT_UNKNOWN, u"Pointer to VT_UNKNOWN"},
      {static_cast<VARTYPE>(99), u""},
  };
  for (const Case& c : cases) EXPECT_EQ(VariantToText(Make(c.vt)), c.text) << c.vt;
}

// A byte-array VARIANT over `bytes` (the array is freed by VariantClear).
VARIANT ByteArray(const std::vector<BYTE>& bytes, VARTYPE element = VT_UI1) {
  VARIANT v;
  v.vt = VT_ARRAY | element;
  // The element count equals the byte count, so only one-byte element types fit this helper; the
  // tests pass VT_UI1 and VT_I1.
  v.parray = SafeArrayCreateVector(element, 0, static_cast<ULONG>(bytes.size()));
  // With no bytes there is nothing to copy, so the copy is skipped.
  if (!bytes.empty()) std::memcpy(v.parray->pvData, bytes.data(), bytes.size());
  return v;
}

// An OLE object field: the 0x1C15 header with object and class names, then
// the OLE 1.0 object.
std::vector<BYTE> OleObject(const std::string& name, const std::string& className, const std::vector<BYTE>& object) {
  // The fixed part of the header takes 20 bytes and the names follow it directly.
  std::vector<BYTE> b(20, 0);
  // The offsets count from the start of the array and include the terminators. For Photo and
  // Paint.Picture the name is at 20, the class at 26 and the header ends at 40.
  const uint16_t sig = 0x1C15, nameAt = 20, classAt = static_cast<uint16_t>(20 + name.size() + 1);
  const uint16_t headerSize = static_cast<uint16_t>(classAt + className.size() + 1);
  std::memcpy(b.data(), &sig, 2);
  // The header size is also the offset at which the OLE 1.0 object begins.
  std::memcpy(b.data() + 2, &headerSize, 2);
  std::memcpy(b.data() + 12, &nameAt, 2);
  std::memcpy(b.data() + 14, &classAt, 2);
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
  b.insert(b.end(), className.begin(), className.end());
  b.push_back(0);
  b.insert(b.end(), object.begin(), object.end());
  return b;
}

std::vector<BYTE> Ole1Package(const std::string& label, const std::string& path) {
  std::vector<BYTE> o(34, 0);
  o[0] = 1;
  o[1] = 5;
  // Eight bytes copy the class name with its terminator into 12 to 19. The label starts after the
  // 34 fixed bytes and the path follows it.
  std::memcpy(o.data() + 12, "Package", 8);
  o.insert(o.end(), label.begin(), label.end());
  o.push_back(0);
  o.insert(o.end(), path.begin(), path.end());
  o.push_back(0);
  // Filled up to 200 bytes to pass the 128-byte limit for packages. Label and path with their
  // terminators must fit in the 166 bytes after the fixed part, or they would be cut.
  o.resize(200, 0);
  return o;
}

TEST(VariantToText, OleObjectFields) {
  VARIANT picture = ByteArray(OleObject("Photo", "Paint.Picture", std::vector<BYTE>(10, 0)));
  EXPECT_EQ(VariantToText(picture), u"Photo(Paint.Picture)");
  VariantClear(&picture);

  VARIANT packaged = ByteArray(OleObject("Package", "Package", Ole1Package("report.pdf", "C:\\docs\\report.pdf")), VT_I1);
  // The path is shown, not the label, and a VT_I1 array is read just like a VT_UI1 one.
  EXPECT_EQ(VariantToText(packaged), u"C:\\docs\\report.pdf");
  VariantClear(&packaged);

  // A package of 128 bytes or less after the header shows the names.
  std::vector<BYTE> small = Ole1Package("a", "b");
  small.resize(100);
  VARIANT shortPackage = ByteArray(OleObject("Package", "Package", small));
  EXPECT_EQ(VariantToText(shortPackage), u"Package(Package)");
  VariantClear(&shortPackage);
}

TEST(VariantToText, DamagedOleObjectsGiveEmptyText) {
  std::vector<BYTE> good = OleObject("Photo", "Paint.Picture", {});
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x15}},
      {"shorter than a header", std::vector<BYTE>(good.begin(), good.begin() + 10)},
      {"other signature", good},
      {"name offset beyond the array", good},
      {"class offset beyond the array", good},
  };
  // The last three cases start from the good bytes and get one wrong byte, so the empty text has a
  // single cause.
  cases[3].bytes[0] = 0x16;
  cases[4].bytes[12] = 0xFF;
  // This is the high byte of the class offset: 26 becomes 0x7F1A, far past the 40 bytes of the
  // array.
  cases[5].bytes[15] = 0x7F;
  for (Case& c : cases) {
    VARIANT v = ByteArray(c.bytes);
    EXPECT_EQ(VariantToText(v), u"") << c.what;
    VariantClear(&v);
  }
  // A header size beyond the array never reaches the package reader.
  std::vector<BYTE> bad = OleObject("P", "Package", Ole1Package("x", "y"));
  // The header size becomes 65535. Both names are still within the array, so they are shown
  // instead of the packaged path.
  bad[2] = 0xFF;
  bad[3] = 0xFF;
  VARIANT v = ByteArray(bad);
  EXPECT_EQ(VariantToText(v), u"P(Package)");
  VariantClear(&v);
  // Names without a terminator end with the array.
  std::vector<BYTE> open = OleObject("Name", "Cls", {});
  // No object follows the names here, so the last byte is the terminator of the class name.
  open.pop_back();
  VARIANT o = ByteArray(open);
  EXPECT_EQ(VariantToText(o), u"Name(Cls)");
  VariantClear(&o);
  VARIANT none = Make(VT_ARRAY | VT_UI1);
  EXPECT_EQ(VariantToText(none), u"");
}

TEST(GetVariantBytes, ByteArraysOnly) {
  VARIANT v = ByteArray({1, 2, 3});
  const BYTE* data = nullptr;
  int count = 0;
  EXPECT_EQ(GetVariantBytes(v, &data, &count), 3);
  EXPECT_EQ(count, 3);
  // The pointer leads into the array itself, so it is read before VariantClear frees that memory.
  EXPECT_EQ(data[2], 3);
  VariantClear(&v);
  VARIANT words = Make(VT_ARRAY | VT_I4);
  words.parray = SafeArrayCreateVector(VT_I4, 0, 4);
  EXPECT_EQ(GetVariantBytes(words, &data, &count), 0);
  // A refused VARIANT resets the pointer, which still held the address from the first call.
  EXPECT_EQ(data, nullptr);
  VariantClear(&words);
  EXPECT_EQ(BoolText(-1), u"1");
  EXPECT_EQ(BoolText(2), u"1");
  EXPECT_EQ(BoolText(0), u"0");
}

}  // namespace
