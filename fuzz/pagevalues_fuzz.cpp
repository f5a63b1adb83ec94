// libFuzzer harness of the values pages hand to automation objects (first
// byte: entry point): 0 text converted to every member argument type,
// 1 a byte array and a string given as bytes to a response, 2 colour texts of
// the scale bar, 3 a call by name with a text argument, 4 an attribute
// template filled from a record, 5 tab-separated field, key and value lists
// of table reads and writes (parts split at U+0001), 6 a search text and
// pattern over a table and a temporary file's page link, 7 the text
// arguments of "KvtSv1.AutoEx" and "KvtSv1.AutoRv" (marker lists, keys,
// display-mode and layer names, layer states).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "draw/HxScaleBar.h"
#include "platform/asp/AspObjects.h"
#include "platform/com/OleCoerce.h"
#include "project/KvtMgr.h"
#include "server/AttrAnswers.h"
#include "server/CKvtSvAutoEx.h"
#include "server/CKvtSvAutoRv.h"

namespace {

void ConvertToEveryType(const std::u16string& text) {
  static const VARTYPE kTypes[] = {VT_I2, VT_I4, VT_I8, VT_UI1, VT_R4, VT_R8, VT_BOOL,
                                   VT_BSTR, VT_DISPATCH, VT_UNKNOWN, VT_VARIANT, VT_ARRAY | VT_UI1};
  VARIANT in = VariantOfText(text);
  for (VARTYPE vt : kTypes) {
    VARIANT out;
    if (SUCCEEDED(VariantChangeTypeC(&out, in, vt))) {
      VARIANT back;
      VariantChangeTypeC(&back, out, VT_BSTR);
      VariantClear(&back);
    }
    VariantClear(&out);
  }
}

// A project with the free table "t" of a text and an integer field and
// two records, made once.
KvtMgr& Project() {
  static KvtMgr* project = [] {
    auto* p = new KvtMgr(1);
    auto* t = new KvtDb;
    t->SetTitle(u"t");
    t->AddFieldNamed(kFtString, u"name", 0, 16);
    t->AddFieldNamed(kFtInteger, u"n", 0, 16);
    t->SetRecordCount(2);
    t->SetText(0, 1, u"aaaaaaaaaaaaaaaaaaaa!\"<x>");
    t->SetText(1, 2, u"12");
    p->AddDb(t);
    return p;
  }();
  return *project;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 8);
  if (in.mode < 0 || in.size > (1u << 16)) return 0;
  const std::u16string text = kvtfuzz::Utf16Of(in.data, in.size);
  switch (in.mode) {
    case 0:
      ConvertToEveryType(text);
      break;
    case 1: {
      auto* response = new AspBufferResponse;
      VARIANT bytes;
      if (SUCCEEDED(VariantFromBytes(in.data, in.size, &bytes))) response->BinaryWrite(bytes);
      VariantClear(&bytes);
      response->Write(VariantOfText(text));
      response->Release();
      break;
    }
    case 2:
      HxScaleBar::ParseColor(text);
      break;
    case 3: {
      auto* response = new AspBufferResponse;
      const size_t cut = text.find(u'=');
      const std::u16string name = cut == std::u16string::npos ? text : text.substr(0, cut);
      std::vector<VARIANT> args;
      if (cut != std::u16string::npos) args.push_back(VariantOfText(text.substr(cut + 1)));
      for (WORD flags : {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT}) {
        std::vector<VARIANT> copy = args;
        VARIANT result;
        std::u16string error;
        InvokeByName(response, name, flags, copy, &result, &error);
        VariantClear(&result);
      }
      response->Release();
      break;
    }
    case 4: {
      KvtDb* table = Project().FindDb(u"t");
      _ITEMID item;
      item.ID = 1;
      item.Index = table->GetId();
      std::vector<std::u16string> pictures;
      // File references stay paths: no picture is written while fuzzing.
      ExpandAttrTemplate(text, {item}, u"", &pictures, kTemplateEscape | kTemplateKeepFiles);
      break;
    }
    case 5: {
      std::vector<std::u16string> p = kvtfuzz::SplitText(text, u'\x01', 3);
      p.resize(3);
      GetDbData(&Project(), u"t", p[0], p[1], p[2], 0);
      GetDbData(&Project(), u"t", p[0], p[1], p[2], 1);
      SetDbData(&Project(), u"t", p[0], p[1], 2);
      DbLinkRefreshEx(&Project(), u"t", u"n", p[2], p[0], p[1]);
      break;
    }
    case 6: {
      KvtDb* table = Project().FindDb(u"t");
      std::vector<int> records;
      for (int mode : {0, 3, 11, 13, 14})
        table->SearchRecords(0, mode, text.c_str(), -1, nullptr, records, 1);
      MakeGetFileLink(text);
      break;
    }
    case 7: {
      CKvtSvAutoEx::Register();
      CKvtSvAutoRv::Register();
      for (const char16_t* progId : {u"KvtSv1.AutoEx", u"KvtSv1.AutoRv"}) {
        IDispatch* object = CreateDispatchObject(progId);
        if (!object) continue;
        const std::pair<const char16_t*, int> calls[] = {{u"SetMarkers", 2},        {u"KeyStr", 1},
                                                         {u"setDispModeByName", 2}, {u"layerDispFlag", 1},
                                                         {u"SetLayerState", 2},     {u"getLayerFieldList", 3}};
        for (const auto& [name, count] : calls) {
          std::vector<VARIANT> args;
          args.push_back(VariantOfText(text));
          for (int i = 1; i < count; ++i) args.push_back(VariantOfLong(1));
          VARIANT result;
          InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result, nullptr);
          VariantClear(&result);
          for (VARIANT& v : args) VariantClear(&v);
        }
        object->Release();
      }
      break;
    }
  }
  return 0;
}
