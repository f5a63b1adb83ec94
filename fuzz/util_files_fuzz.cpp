// libFuzzer harness of the utility library's readers of stored files (first
// byte: entry point): 0 the registry key tree's REGISTRY and element forms,
// 1 the text line reader in every line form, 2 the whole-file conversion to
// UTF-16, 3 the library's own UTF-8 codec, the EUC-JP conversion and the
// UTF-8 sniffers, 4 zlib streams inflated into a bounded buffer and a file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "util/HxCompress.h"
#include "util/HxEncoding.h"
#include "util/HxMemFile.h"
#include "util/HxRegKey.h"
#include "util/HxTextFile.h"
#include "util/HxXmlParser.h"

namespace {

// A memory file holding a copy of the bytes, owned by whoever takes it.
std::unique_ptr<HxMemFile> FileOf(const std::string& bytes) {
  auto file = std::make_unique<HxMemFile>(TRUE);
  if (!bytes.empty()) file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file->SeekToBegin();
  return file;
}

void RegistryForms(const std::string& bytes) {
  HxRegKey key(u"Root", 1);
  key.LoadRegistryText(bytes.data(), static_cast<int>(bytes.size()));
  HxRegKey copy(nullptr, 0);
  copy.CopyFrom(key);
  HxXmlParser parser;
  HxXmlLoadBuffer(&parser, bytes.data(), bytes.size());
  HxRegKey elements(u"Root", 1);
  elements.ReadElementForm(parser.GetRoot());
}

void TextLines(const std::string& bytes, int size) {
  {
    HxTextReader reader(FileOf(bytes).release());
    std::vector<char> line(static_cast<size_t>(size));
    for (int n = 0; n < 100000 && reader.ReadLine(line.data(), size); ++n) {
      if (n % 3 == 0) reader.SkipLine();
    }
  }
  {
    HxTextReader reader(FileOf(bytes).release());
    std::vector<char16_t> line(static_cast<size_t>(size));
    for (int n = 0; n < 100000 && reader.ReadLineW(line.data(), size); ++n) {
    }
  }
  {
    HxTextReader reader(FileOf(bytes).release());
    std::vector<char16_t> line(static_cast<size_t>(size));
    char block[7];
    for (int n = 0; n < 100000 && reader.ReadLineUtf16(line.data(), size); ++n) {
      if (n % 2 == 1 && !reader.ReadBytes(block, sizeof block)) break;
    }
  }
}

void WholeText(const std::string& bytes) {
  std::unique_ptr<HxMemFile> file = FileOf(bytes);
  CFile* text = HxToUtf16File(file.get());
  // A converted copy is the caller's; otherwise the same file comes back.
  std::unique_ptr<CFile> converted(text != file.get() ? text : nullptr);
}

void OwnCodecs(const std::string& bytes) {
  const int count = static_cast<int>(bytes.size());
  std::vector<char16_t> wide(bytes.size() + 1);
  HxUtf8Decode(bytes.data(), count, wide.data());
  std::vector<char> sjis(bytes.size() + 1);
  HxEucToSjis(bytes.data(), count, sjis.data());
  std::vector<char16_t> euc(bytes.size() + 1);
  HxEucToWide(bytes.data(), count, euc.data());
  HxSniffUtf8Mbcs(bytes.data(), count);
  HxSniffUtf8(bytes.data(), count);
  HxCharCount(HxUtf8DecodeString(bytes));
  HxSubChars(HxUtf8DecodeString(bytes), count % 7, count % 5);
}

void Inflate(const std::string& bytes) {
  std::vector<BYTE> out(1 << 16);
  int result = 0;
  HxDecompressToBuffer(bytes.data(), bytes.size(), out.data(), out.size(), nullptr, &result);
  std::unique_ptr<HxMemFile> source = FileOf(bytes);
  HxMemFile target(TRUE);
  if (!bytes.empty()) HxDecompressFile(&target, source.get(), nullptr, &result, 1u << 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 5);
  if (in.mode < 0 || in.size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(in.data), in.size);
  switch (in.mode) {
    case 0: RegistryForms(bytes); break;
    case 1: TextLines(bytes, bytes.empty() ? 2 : 2 + static_cast<unsigned char>(bytes[0]) % 300); break;
    case 2: WholeText(bytes); break;
    case 3: OwnCodecs(bytes); break;
    default: Inflate(bytes); break;
  }
  return 0;
}
