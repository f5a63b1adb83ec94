/*
 * Moves a symbol between memory and its file form, an 8-byte head followed by the block. Both
 * readers test only the head, so the segments still have to pass VSymbolCheck before they are
 * walked.
 */
#include "style/VSymbolFile.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/fs/FsSafeSave.h"
#include "style/VSymbol.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"

static_assert(std::endian::native == std::endian::little, "the file's integers are little-endian");

namespace {

struct VSymbolFileHead {
  uint32_t first;  // 56
  uint32_t size;   // 56 + data size
};

// The lower bound is exclusive: a symbol of just the 56-byte header is neither read nor written.
bool SizeInRange(uint32_t size) { return size > kVSymbolHeaderSize && size <= kVSymbolFileMaxSize; }

}  // namespace

StyleBlock ReadVSymbolBytes(const void* bytes, size_t size) {
  VSymbolFileHead head{};
  if (!bytes || size < sizeof head) return {};
  std::memcpy(&head, bytes, sizeof head);
  // The subtraction cannot wrap, since size is at least 8 here. A head stating 57 needs 65 bytes;
  // further ones are ignored.
  if (head.first != kVSymbolHeaderSize || !SizeInRange(head.size) || size - sizeof head < head.size) return {};
  return StyleBlock::FromBytes(static_cast<const uint8_t*>(bytes) + sizeof head, head.size);
}

StyleBlock ReadVSymbolFile(const std::u16string& path) {
  if (path.empty()) return {};
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) return {};
  VSymbolFileHead head{};
  if (file->Read(&head, sizeof head) != sizeof head) return {};
  if (head.first != kVSymbolHeaderSize || !SizeInRange(head.size)) return {};
  // Allocated after the range test, so a false size costs 16 MiB at most.
  std::vector<uint8_t> block(head.size);
  if (file->Read(block.data(), head.size) != head.size) return {};
  return StyleBlock::Adopt(std::move(block));
}

int WriteVSymbolFile(const std::u16string& path, const void* symbol, size_t size) {
  // A malformed symbol gives 0, which SizeInRange refuses as well.
  const uint32_t total = VSymbolCheck(symbol, size);
  if (path.empty() || !SizeInRange(total)) return 0;
  const std::string target = HxOsPath(path);
  if (target.empty()) return 0;
  const VSymbolFileHead head{kVSymbolHeaderSize, total};
  std::string bytes(sizeof head + total, '\0');
  std::memcpy(bytes.data(), &head, sizeof head);
  std::memcpy(bytes.data() + sizeof head, symbol, total);
  return FsSaveFile(target, std::string_view(bytes)) ? 1 : 0;
}
