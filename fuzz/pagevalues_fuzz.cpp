// libFuzzer harness of the values pages hand to automation objects (first
// byte: entry point): 0 text converted to every member argument type,
// 1 a byte array and a string given as bytes to a response, 2 colour texts of
// the scale bar, 3 a call by name with a text argument.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "draw/HxScaleBar.h"
#include "platform/asp/AspObjects.h"
#include "platform/com/OleCoerce.h"

namespace {

std::u16string Utf16Of(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  return text;
}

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 4);
  if (in.mode < 0 || in.size > (1u << 16)) return 0;
  const std::u16string text = Utf16Of(in.data, in.size);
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
  }
  return 0;
}
