// The buffered response: bytes and text, flushes, calls by name from a page.
#include <gtest/gtest.h>

#include "platform/asp/AspObjects.h"
#include "platform/com/OleCoerce.h"

namespace {

TEST(AspResponse, BinaryWriteTakesBytesAndStrings) {
  // The count starts at one, held by this test, and the Release at the end gives it up.
  auto* r = new AspBufferResponse;
  VARIANT header;
  header.vt = VT_BSTR;
  header.bstrVal = u"HTTP/1.0 200 Okay\r\n";
  ASSERT_EQ(r->BinaryWrite(header), S_OK);
  const BYTE bytes[] = {0, 1, 2, 0xFF};
  VARIANT body;
  VariantFromBytes(bytes, 4, &body);
  ASSERT_EQ(r->BinaryWrite(body), S_OK);
  // The array is freed before the body is compared, so the response must have copied the bytes by
  // then.
  VariantClear(&body);
  // The length 4 is needed because the literal starts with a zero byte, where a plain C string
  // would end at once.
  EXPECT_EQ(r->Body(), std::string("HTTP/1.0 200 Okay\r\n") + std::string("\0\1\2\xFF", 4));
  VARIANT number;
  number.vt = VT_R8;
  number.dblVal = 1.0;
  EXPECT_EQ(r->BinaryWrite(number), DISP_E_TYPEMISMATCH);
  r->Release();
}

TEST(AspResponse, PagesCallItByName) {
  auto* r = new AspBufferResponse;
  VARIANT text;
  text.vt = VT_R8;
  text.dblVal = 2.5;
  std::vector<VARIANT> args{text};
  ASSERT_EQ(InvokeByName(r, u"write", DISPATCH_METHOD, args, nullptr, nullptr), S_OK);
  std::vector<VARIANT> type(1);
  type[0].vt = VT_BSTR;
  type[0].bstrVal = u"image/png";
  ASSERT_EQ(InvokeByName(r, u"ContentType", DISPATCH_PROPERTYPUT, type, nullptr, nullptr), S_OK);
  std::vector<VARIANT> none;
  ASSERT_EQ(InvokeByName(r, u"FLUSH", DISPATCH_METHOD, none, nullptr, nullptr), S_OK);
  VARIANT got;
  ASSERT_EQ(InvokeByName(r, u"contenttype", DISPATCH_PROPERTYGET, none, &got, nullptr), S_OK);
  EXPECT_EQ(got.bstrVal, u"image/png");
  // FLUSH ran before this check and the text is still there: this response counts its flushes and
  // keeps its body.
  EXPECT_EQ(r->Body(), "2.5");
  EXPECT_EQ(r->FlushCount(), 1);
  r->Release();
}

TEST(AspBufferContext, HandsOutItsResponseWithAReference) {
  auto* r = new AspBufferResponse;
  auto* context = new AspBufferContext(r);
  r->Release();  // the context keeps it
  IAspResponse* got = nullptr;
  ASSERT_EQ(context->GetResponse(&got), S_OK);
  EXPECT_EQ(got, r);
  context->Release();
  // With the context gone, the reference taken by GetResponse is the last one, hence 0. Had
  // GetResponse added none, got would already point at a deleted object.
  EXPECT_EQ(got->Release(), 0u);
}

}  // namespace
