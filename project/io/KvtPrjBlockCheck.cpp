#include "project/io/KvtPrjBlockCheck.h"

#include <vector>

#include "doc/BlockFile.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjSections.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"

namespace {

class BlockCheck {
public:
  BlockCheck(CFile* file, uint64_t base, const _MGRHEADER& head)
      : m_file(file), m_base(base), m_head(head), m_fileEnd(file->GetLength()),
        m_dataEnd(m_fileEnd > base ? static_cast<int64_t>(m_fileEnd - base) : 0) {}

  std::u16string Run() {
    for (const KvtPrjSectionInfo& section : KvtPrjSectionOrder()) {
      const _FILEPTR& fp = m_head.fp[section.nEntry];
      if (!IsBlock(fp)) continue;
      if (std::u16string reason = Place(fp.offset, fp.length, section.nEntry, -1); !reason.empty()) return reason;
    }
    for (const KvtPrjSectionInfo& section : KvtPrjSectionOrder())
      if (std::u16string reason = Members(section.nEntry); !reason.empty()) return reason;
    return {};
  }

private:
  // An entry that names bytes: a count-only or zero entry names none.
  static bool IsBlock(const _FILEPTR& fp) { return fp.offset > 0 || fp.length != 0; }

  std::u16string Place(int64_t offset, int64_t length, int entry, int member) const {
    return KvtPrjCheckBlock(m_fileEnd, m_base, offset, length, entry, member);
  }

  // The member table at the start of an entry's block (the layer section's
  // table follows its item head).
  std::u16string Members(int entry) {
    const _FILEPTR& fp = m_head.fp[entry];
    if (!IsBlock(fp) || fp.offset <= 0) return {};
    int64_t at = fp.offset;
    int64_t count = fp.count;
    switch (entry) {
      case kPrjLayers: {
        _ITEMHEAD head;
        if (!Read(at, &head, sizeof head)) return HxFormat(u"file ends at byte %llu inside block %d", End(), entry);
        if (head.nSize != static_cast<int32_t>(sizeof head)) return {};  // the reader refuses it on its own
        at += static_cast<int64_t>(sizeof head);
        count = head.v[kItemCount];
        break;
      }
      case kPrjRenderParams: case kPrjDbs: case kPrjDbs2: break;
      default:
        if (!KvtPrjEntryHasMemberTable(entry)) return {};
    }
    if (count <= 0) return {};
    const int64_t bytes = count * static_cast<int64_t>(sizeof(_FILEPTR));
    if (fp.length > 0 && bytes > fp.length - (at - fp.offset))
      return HxFormat(u"block %d counts %lld members, more than its %lld bytes hold", entry,
                      count, fp.length);
    if (bytes > m_dataEnd - at) return HxFormat(u"file ends at byte %llu inside block %d", End(), entry);
    std::vector<_FILEPTR> table(static_cast<size_t>(count));
    if (!Read(at, table.data(), static_cast<uint64_t>(bytes)))
      return HxFormat(u"file ends at byte %llu inside block %d", End(), entry);
    for (size_t i = 0; i < table.size(); ++i) {
      const _FILEPTR& member = table[i];
      if (member.offset <= 0) continue;  // a member left empty
      // The second table's members are strings whose length the table does not give.
      const int64_t length = entry == kPrjDbs2 ? 0 : member.length;
      if (std::u16string reason = Place(member.offset, length, entry, static_cast<int>(i)); !reason.empty())
        return reason;
    }
    return {};
  }

  uint64_t End() const { return m_fileEnd; }

  bool Read(int64_t offset, void* data, uint64_t bytes) {
    const uint64_t kept = m_file->GetPosition();
    const bool ok = DocSeekBlock(m_file, m_base, offset, bytes) && DocReadExact(m_file, data, bytes);
    m_file->Seek(static_cast<int64_t>(kept), CFile::begin);
    return ok;
  }

  CFile* m_file;
  uint64_t m_base;
  const _MGRHEADER& m_head;
  uint64_t m_fileEnd;
  int64_t m_dataEnd;
};

}  // namespace

std::u16string KvtPrjCheckBlock(uint64_t fileEnd, uint64_t base, int64_t offset, int64_t length, int entry,
                                int member) {
  const int64_t dataEnd = fileEnd > base ? static_cast<int64_t>(fileEnd - base) : 0;
  const std::u16string where =
      member < 0 ? HxFormat(u"block %d", entry) : HxFormat(u"member %d of block %d", member, entry);
  if (offset < 0 || length < 0) return where + u" has a negative offset or length";
  if (offset > dataEnd || (offset == dataEnd && length > 0))
    return HxFormat(u"file ends at byte %llu before %s", fileEnd, where.c_str());
  if (length > dataEnd - offset) return HxFormat(u"file ends at byte %llu inside %s", fileEnd, where.c_str());
  return {};
}

std::u16string KvtPrjCheckBlocks(CFile* file, uint64_t base, const _MGRHEADER& head) {
  if (!file) return u"no file";
  return BlockCheck(file, base, head).Run();
}
