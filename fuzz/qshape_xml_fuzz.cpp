// libFuzzer harness of the quick-shape readers. The first byte chooses the
// entry: 0 a set's document (its file and project form), 1 a page text (the
// bytes as UTF-16 units, through the page caps), 2 one binary element record
// of each class. A set that reads is written and read again, and from its
// second writing on must write the same; every element's record must read
// back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/QShapeMethods.h"
#include "shape/QShape.h"
#include "util/HxMemFile.h"

namespace {

std::string Written(KvtQShape& set) {
  HxMemFile out;
  set.WriteBinary(&out, nullptr, nullptr);
  std::string text(reinterpret_cast<const char*>(out.GetBufferPtr()), static_cast<size_t>(out.GetLength()));
  // The last line carries the local time of writing.
  const size_t last = text.rfind("<!-- Generated on ");
  return last == std::string::npos ? text : text.substr(0, last);
}

void CheckRecords(const KvtQShape& set) {
  for (int i = 1; i <= set.GetElmCount(); ++i) {
    const QShapeElm* e = set.GetEntry(i);
    if (!e) continue;
    std::vector<uint8_t> bytes;
    e->AppendRecord(bytes);
    std::unique_ptr<QShapeElm> back = e->NewSame();
    if (!back->ReadRecord(bytes.data(), bytes.size())) std::abort();
    std::vector<uint8_t> again;
    back->AppendRecord(again);
    if (again != bytes) std::abort();
  }
}

std::string ReadAndWrite(const std::string& text) {
  KvtQShape back;
  HxMemFile file;
  file.Write(text.data(), static_cast<unsigned>(text.size()));
  file.SeekToBegin();
  if (!back.ReadBinary(&file, nullptr, nullptr)) std::abort();
  CheckRecords(back);
  return Written(back);
}

// What the writer wrote reads back; from the second writing on the text is fixed.
void RoundTrip(KvtQShape& set) {
  CheckRecords(set);
  const std::string second = ReadAndWrite(Written(set));
  if (ReadAndWrite(second) != second) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int mode = data[0] % 3;
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (mode == 0) {
    KvtQShape set;
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    if (set.ReadBinary(&file, nullptr, nullptr)) RoundTrip(set);
  } else if (mode == 1) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (std::unique_ptr<KvtQShape> set = QShapeReadText(text)) RoundTrip(*set);
  } else {
    QShapeV v;
    QShapeS s;
    QShapeT t;
    QShapePat p;
    for (QShapeElm* e : {static_cast<QShapeElm*>(&v), static_cast<QShapeElm*>(&s), static_cast<QShapeElm*>(&t),
                         static_cast<QShapeElm*>(&p)}) {
      if (!e->ReadRecord(bytes.data(), bytes.size())) continue;
      std::vector<uint8_t> again;
      e->AppendRecord(again);
      std::unique_ptr<QShapeElm> back = e->NewSame();
      if (!back->ReadRecord(again.data(), again.size())) std::abort();
    }
  }
  return 0;
}
