// libFuzzer harness of the editing-shape document's XML reader: the text is
// read and written, and what was written reads and writes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shape/KvtEShape.h"
#include "util/HxMemFile.h"

namespace {
std::string Written(KvtEShape& doc) {
  HxMemFile file;
  doc.WriteBinary(&file, nullptr, nullptr);
  const std::string xml(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
  // The generated-on comment after the document carries the time.
  const size_t end = xml.rfind("</KvtEShape>");
  return end == std::string::npos ? xml : xml.substr(0, end + 12);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvtEShape first;
  if (!first.ReadXmlText(data, size)) return 0;
  // A group may name members the written form cannot keep (groups come
  // last, in slot order), so the form is judged from its second writing on.
  const std::string text = Written(first);
  KvtEShape second;
  if (!second.ReadXmlText(text.data(), text.size())) std::abort();
  const std::string again = Written(second);
  KvtEShape third;
  if (!third.ReadXmlText(again.data(), again.size()) || Written(third) != again) std::abort();
  return 0;
}
