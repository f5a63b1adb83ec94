// The page objects: request values, response bytes and the context.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/asp/AspContext.h"
#include "platform/win/WinUtf8.h"

namespace {

TEST(AspRequest, QueryAndFormValues) {
  AspRequest req;
  req.SetQueryString("w=640&Name=a%20b+c&w=800&bad=%zz&flag&utf=%E6%97%A5&sjis=%93%FA");
  req.SetForm("w=1&only=form");
  struct Case {
    const char16_t* name;
    bool found;
    const char16_t* value;
  } cases[] = {
      {u"W", true, u"640, 800"},  // several values, name in another case
      {u"name", true, u"a b c"},
      {u"bad", true, u"%zz"},  // a bad escape stays as written
      {u"flag", true, u""},
      {u"utf", true, u"\u65E5"},
      {u"sjis", true, u"\uFFFD\uFFFD"},  // Shift_JIS bytes are no UTF-8
      {u"only", true, u"form"},  // Item falls back to the form
      {u"none", false, u""},
  };
  for (const Case& c : cases) {
    std::u16string v;
    EXPECT_EQ(req.Item(c.name, &v), c.found) << WinUtf8FromU16(c.name);
    if (c.found) {
      EXPECT_EQ(v, c.value) << WinUtf8FromU16(c.name);
    }
  }
  std::u16string v;
  EXPECT_TRUE(req.Form(u"w", &v));
  EXPECT_EQ(v, u"1");
  EXPECT_FALSE(req.QueryString(u"only", &v));
}

TEST(AspResponse, WriteBinaryWriteAndFlush) {
  std::string sent;
  AspResponse resp([&](std::string_view b) { sent.append(b); });
  resp.Write(u"\u65E5;");
  VARIANT text;
  text.vt = VT_BSTR;
  text.bstrVal = u"HTTP/1.0 \xFF";
  EXPECT_EQ(resp.BinaryWrite(text), S_OK);
  VARIANT bytes;
  bytes.vt = VT_ARRAY | VT_UI1;
  bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
  void* data = nullptr;
  SafeArrayAccessData(bytes.parray, &data);
  memcpy(data, "\0\1\2", 3);
  SafeArrayUnaccessData(bytes.parray);
  EXPECT_EQ(resp.BinaryWrite(bytes), S_OK);
  VariantClear(&bytes);
  EXPECT_TRUE(sent.empty());
  resp.Flush();
  EXPECT_EQ(sent, std::string("\xE6\x97\xA5;HTTP/1.0 \xFF\0\1\2", 17));
  EXPECT_TRUE(resp.Pending().empty());

  // A unit above 255 and a value of another type are refused, nothing written.
  text.bstrVal = u"a\u0100";
  EXPECT_EQ(resp.BinaryWrite(text), DISP_E_TYPEMISMATCH);
  VARIANT number;
  number.vt = VT_I4;
  EXPECT_EQ(resp.BinaryWrite(number), DISP_E_TYPEMISMATCH);
  EXPECT_TRUE(resp.Pending().empty());
  EXPECT_EQ(resp.ContentType(), u"text/html");
}

TEST(AspResponse, AnAnswerStaysWithinItsLimitFlushedOrNot) {
  std::string sent;
  AspResponse resp([&](std::string_view b) { sent.append(b); });
  resp.SetLimit(10);
  EXPECT_TRUE(resp.Write(u"\u65E5\u65E5"));  // 6 bytes of UTF-8
  resp.Flush();
  EXPECT_TRUE(resp.WriteBytes("abcd"));      // exactly at the limit
  EXPECT_FALSE(resp.Overflowed());
  EXPECT_FALSE(resp.WriteBytes("e"));
  EXPECT_TRUE(resp.Overflowed());
  // Once past it, nothing more is taken, not even what would fit.
  EXPECT_FALSE(resp.Write(u""));
  VARIANT text;
  text.vt = VT_BSTR;
  text.bstrVal = u"f";
  EXPECT_EQ(resp.BinaryWrite(text), E_OUTOFMEMORY);
  EXPECT_EQ(resp.Pending(), "abcd");
  EXPECT_EQ(sent, "\xE6\x97\xA5\xE6\x97\xA5");

  // A text is measured in UTF-8: two units of three bytes do not fit in five.
  AspResponse small;
  small.SetLimit(5);
  EXPECT_FALSE(small.Write(u"\u65E5\u65E5"));
  EXPECT_TRUE(small.Pending().empty());
}

TEST(AspScriptingContext, TravelsAsDispatchArgument) {
  AspRequest req;
  AspResponse resp;
  AspScriptingContext* ctx = AspScriptingContext::Create(&req, &resp);
  VARIANT arg;
  arg.vt = VT_DISPATCH;
  arg.pdispVal = ctx;
  AspScriptingContext* found = AspScriptingContext::FromVariant(arg);
  ASSERT_EQ(found, ctx);
  EXPECT_EQ(found->Response(), &resp);
  EXPECT_EQ(found->Request(), &req);
  DISPID id = 0;
  EXPECT_EQ(ctx->GetIDOfName(u"Response", &id), DISP_E_UNKNOWNNAME);
  VARIANT other;
  EXPECT_EQ(AspScriptingContext::FromVariant(other), nullptr);
  EXPECT_EQ(ctx->Release(), 0u);
}

}  // namespace
