/*
 * Holds the line-symbol lists as an immutable table that is replaced whole under a lock, so a
 * reader keeps the table it took while a load puts in another. Loading tries the binary form first
 * and falls back to the text form, whose elements are gathered in a local vector through m_loading
 * and published once at the end.
 */
#include "render/sym/CLineSymbol.h"

#include <vector>

#include "render/sym/SymBinary.h"
#include "util/HxConf.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"

KVT_IMPLEMENT_DYNCREATE(CLineSymbol, KvtBase)

namespace {

// Library files are small; a file beyond this is not a library.
constexpr uint64_t kMaxLibraryBytes = 64u << 20;

}  // namespace

CLineSymbol::CLineSymbol() : m_lists(std::make_shared<const SymLibraryLists>()) {
  m_nPenSquare = HxConfGetInt(u"LineSymbol", u"PenSquare", 0);
  m_nSinDev = HxConfGetInt(u"LineSymbol", u"SinDev", -1);
}

CLineSymbol::~CLineSymbol() = default;

std::shared_ptr<const SymLibraryLists> CLineSymbol::Lists() const {
  std::lock_guard<std::mutex> lock(m_swap);
  return m_lists;
}

int CLineSymbol::ListCount() const { return static_cast<int>(Lists()->lists.size()); }

void CLineSymbol::SetLists(std::vector<SYMLIST> lists) {
  auto table = std::make_shared<SymLibraryLists>();
  table->lists = std::move(lists);
  // Lists beyond the limit are dropped from the end.
  if (table->lists.size() > static_cast<size_t>(kSymMaxLists)) table->lists.resize(kSymMaxLists);
  // The table is built before the lock is taken, which then covers only the pointer swap.
  std::lock_guard<std::mutex> lock(m_swap);
  m_lists = std::move(table);
}

int CLineSymbol::ReadFile(const std::u16string& path) {
  std::unique_ptr<CFile> file(path.empty() ? nullptr : HxOpenReadFile(path.c_str()));
  if (!file) return 0;
  std::vector<uint8_t> bytes;
  try {
    const uint64_t length = file->GetLength();
    if (length > kMaxLibraryBytes) return 0;
    bytes.resize(static_cast<size_t>(length));
    const unsigned got = bytes.empty() ? 0 : file->Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    bytes.resize(got);
    file->Close();
  } catch (const CFileException&) {
    return 0;
  }
  std::vector<SYMLIST> lists;
  const int result = ReadSymbolLibrary(bytes.data(), bytes.size(), lists);
  // Published even when the result is 0, so lists read before a failure stay; the early returns
  // above leave the old table untouched.
  SetLists(std::move(lists));
  return result;
}

int CLineSymbol::Load(const std::u16string& path) {
  SetPathName(path);
  if (ReadFile(path)) return 1;
  std::shared_ptr<const SymLibraryLists> before = Lists();
  // The text form's lists are added behind those already in the table.
  std::vector<SYMLIST> loading = before->lists;
  m_loading = &loading;
  const BOOL read = KvtBase::ReadXml(path);
  m_loading = nullptr;
  SetLists(std::move(loading));
  return read ? 1 : 0;
}

int CLineSymbol::SaveSymbolFile(const std::u16string& path) const { return ::SaveSymbolFile(path, Lists()->lists); }

SymFound CLineSymbol::FindSymbol(const SymLibraryLists& table, int id, int all) {
  const SymStyleId s = DecodeSymStyleId(id);
  if (!s.valid) return {};
  // Counts down without going below 0: i is tested before it is lowered, so an empty table ends at
  // once. The pointers returned stay valid only as long as the table does.
  for (size_t i = table.lists.size(); i-- > 0;) {
    const SYMLIST& list = table.lists[i];
    if (list.TYPE != s.type || list.KEY != s.key) continue;
    for (const SYMDEF& d : list.SYMDEF_DEF)
      if ((all || d.ID == 1) && d.ATTR == s.attr) return {&list, &d};
  }
  return {};
}
