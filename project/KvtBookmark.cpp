#include "project/KvtBookmark.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "coord/CoordInfo.h"
#include "doc/BlockFile.h"
#include "doc/KvtBase.h"
#include "doc/KvtFileReplace.h"
#include "print/KvtPrintInfo.h"
#include "project/KvtDispMode.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"

namespace {

// Shared by bookmarks and lists: the first object of the process gets 1.
std::atomic<int> g_bookmarkCounter{0};
int NextBookmarkId() { return ++g_bookmarkCounter; }

#pragma pack(push, 4)
struct BookMarkHead {
  uint32_t Size;
  uint8_t Defined;
  uint8_t Current;
  uint8_t Option;
  uint8_t ExtraCount;  // file pointers after the head
  int32_t Epsg;
  int32_t Zero;
  double View[5];
  double Time;
  _FILEPTR_S Name;
  _FILEPTR_S Mode;
  _FILEPTR_S Comment;
  _FILEPTR_S Print;
};

struct ListHead {
  uint32_t Size;
  int32_t BookMarks;
  int32_t Lists;
  uint8_t Zero12[20];
  _FILEPTR_S Name;
  _FILEPTR_S Zero48[3];
};
#pragma pack(pop)
static_assert(sizeof(BookMarkHead) == KvtBookMark::kHeadSize, "a bookmark head is 128 bytes");
static_assert(sizeof(ListHead) == KvtBookMarkList::kHeadSize, "a bookmark list head is 96 bytes");

void WriteText(CFile* file, _FILEPTR_S& entry, const std::u16string& text, uint64_t base) {
  entry = {};
  if (!text.empty()) WriteFilePtrSString(file, &entry, text, base, 0);
}

void ReadText(CFile* file, const _FILEPTR_S& entry, std::u16string& text, uint64_t base) {
  text.clear();
  if (entry.count > 0 && entry.length > 0) ReadFilePtrSString(file, &entry, text, base, 0);
}

void Seek(CFile* file, uint64_t at) { file->Seek(static_cast<int64_t>(at), CFile::begin); }

std::vector<uint8_t> Image(const HxMemFile& file) {
  return std::vector<uint8_t>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

// Writes through `write` into a temporary file beside `path`, then renames it
// into place; no temporary file stays behind.
template <class Fn>
int SaveThroughTemp(const std::u16string& path, Fn&& write) {
  if (path.empty()) return 0;
  const std::u16string temp = KvtMakeTempFileFor(path, false);
  if (temp.empty()) return 0;
  bool written = false;
  {
    std::unique_ptr<CFile> file(HxOpenWriteFile(temp.c_str()));
    if (file) {
      try {
        write(file.get());
        file->Close();
        written = true;
      } catch (const CFileException&) {
      }
    }
  }
  if (!written || !KvtPlaceFile(temp, path)) {
    KvtRemoveFile(temp);
    return 0;
  }
  return 1;
}

}  // namespace

// ---- KvtBookMark --------------------------------------------------------------------------------------

KvtBookMark::KvtBookMark() : m_nId(NextBookmarkId()), m_dTime(KvtBase::NowAsOleDate()) {}
KvtBookMark::~KvtBookMark() = default;

KvtBookMark* KvtBookMark::Set(const char16_t* name, const HxRotRect& view, int epsg, KvtDispMode* mode,
                              const char16_t* comment, int option, const char16_t* note) {
  m_strName = name ? name : u"";
  m_View = view;
  m_nEpsg = epsg;
  m_pDispMode.reset(mode);
  m_strComment = comment ? comment : u"";
  m_nOption = option;
  m_strNote = note ? note : u"";
  m_bDefined = 1;
  m_dTime = KvtBase::NowAsOleDate();
  m_pPrintInfo.reset();
  return this;
}

void KvtBookMark::SetPrintInfo(const KvtPrintInfo* layout) {
  std::unique_ptr<KvtPrintInfo> copy;
  if (layout) {
    copy = std::make_unique<KvtPrintInfo>();
    copy->Copy(*layout);
  }
  m_pPrintInfo = std::move(copy);
}

KvtBookMark* KvtBookMark::SetFromFrame(const char16_t* name, const HxRotRect& view, const CoordInfo* frame,
                                       KvtDispMode* mode, const char16_t* comment, int option, const char16_t* note) {
  const int epsg = frame ? CoordInfo::GetEpsgCode(frame->GetCoordInfo()) : 0;
  return Set(name, view, epsg, mode, comment, option, note);
}

std::u16string KvtBookMark::GetView(HxRotRect* view, int* epsg) const {
  if (view) *view = m_View;
  if (epsg) *epsg = m_nEpsg;
  return m_strName;
}

void KvtBookMark::Write(CFile* file) {
  const uint64_t start = file->GetPosition();
  BookMarkHead head{};
  _FILEPTR_S extra[1] = {};
  head.Size = kHeadSize;
  head.Defined = static_cast<uint8_t>(m_bDefined);
  head.Current = static_cast<uint8_t>(m_bCurrent);
  head.Option = static_cast<uint8_t>(m_nOption);
  head.ExtraCount = 1;
  head.Epsg = m_nEpsg;
  const double view[5] = {m_View.cx, m_View.cy, m_View.width, m_View.height, m_View.angle};
  std::memcpy(head.View, view, sizeof view);
  head.Time = m_dTime;
  file->Write(&head, sizeof head);
  file->Write(extra, sizeof extra);
  WriteText(file, head.Name, m_strName, start);
  if (m_pDispMode) {
    const uint64_t at = file->GetPosition();
    m_pDispMode->WriteBinary(file, nullptr, nullptr);
    head.Mode = {static_cast<int32_t>(file->GetPosition() - at), 1, static_cast<int64_t>(at - start)};
  }
  WriteText(file, head.Comment, m_strComment, start);
  if (m_pPrintInfo) {
    const uint64_t at = file->GetPosition();
    m_pPrintInfo->WriteBinary(file, nullptr, nullptr);
    head.Print = {static_cast<int32_t>(file->GetPosition() - at), 1, static_cast<int64_t>(at - start)};
  }
  WriteText(file, extra[0], m_strNote, start);
  const uint64_t end = file->GetPosition();
  Seek(file, start);
  file->Write(&head, sizeof head);
  file->Write(extra, sizeof extra);
  Seek(file, end);
}

int KvtBookMark::Read(CFile* file) {
  if (!file) return 0;
  const uint64_t start = file->GetPosition();
  BookMarkHead head;
  if (!DocReadExact(file, &head, sizeof head) || head.Size != kHeadSize) return 0;
  std::vector<_FILEPTR_S> extra(head.ExtraCount);
  if (!extra.empty() && !DocReadExact(file, extra.data(), extra.size() * sizeof(_FILEPTR_S))) return 0;
  m_bDefined = head.Defined;
  m_bCurrent = head.Current;
  m_nOption = head.Option;
  m_View = HxRotRect(head.View[0], head.View[1], head.View[2], head.View[3]);
  m_View.angle = head.View[4];
  m_nEpsg = head.Epsg;
  m_dTime = head.Time;
  ReadText(file, head.Name, m_strName, start);
  m_pDispMode.reset();
  if (head.Mode.count != 0 && head.Mode.length > 0 &&
      DocSeekBlock(file, start, head.Mode.offset, static_cast<uint64_t>(head.Mode.length))) {
    auto mode = std::make_unique<KvtDispMode>();
    if (mode->ReadBinary(file, nullptr, nullptr)) m_pDispMode = std::move(mode);
  }
  ReadText(file, head.Comment, m_strComment, start);
  m_pPrintInfo.reset();
  if (head.Print.count != 0 && head.Print.length > 0 &&
      DocSeekBlock(file, start, head.Print.offset, static_cast<uint64_t>(head.Print.length))) {
    auto layout = std::make_unique<KvtPrintInfo>();
    if (layout->ReadBinary(file, nullptr, nullptr)) m_pPrintInfo = std::move(layout);
  }
  m_strNote.clear();
  if (!extra.empty()) ReadText(file, extra[0], m_strNote, start);
  return 1;
}

KvtBookMark* KvtBookMark::Clone() {
  HxMemFile image;
  Write(&image);
  image.SeekToBegin();
  auto copy = std::make_unique<KvtBookMark>();
  return copy->Read(&image) ? copy.release() : nullptr;
}

void KvtBookMark::CopyFrom(const KvtBookMark& other) {
  if (&other == this) return;
  m_bDefined = other.m_bDefined;
  m_bCurrent = other.m_bCurrent;
  m_strName = other.m_strName;
  m_View = other.m_View;
  m_pDispMode.reset(other.m_pDispMode ? other.m_pDispMode->Clone(kDispModeAll) : nullptr);
  SetPrintInfo(other.m_pPrintInfo.get());
  m_nOption = other.m_nOption;
  m_strNote = other.m_strNote;
}

int KvtBookMark::LoadFile(const std::u16string& path) {
  std::unique_ptr<CFile> file(path.empty() ? nullptr : HxOpenReadFile(path.c_str()));
  if (!file) return 0;
  try {
    return Read(file.get());
  } catch (const CFileException&) {
    return 0;
  }
}

int KvtBookMark::SaveFile(const std::u16string& path) {
  return SaveThroughTemp(path, [this](CFile* file) { Write(file); });
}

// ---- KvtBookMarkList: the tree ---------------------------------------------------------------------

KvtBookMarkList::KvtBookMarkList() : m_nId(NextBookmarkId()) {}
KvtBookMarkList::~KvtBookMarkList() = default;

KvtBookMarkList* KvtBookMarkList::GetRoot() {
  KvtBookMarkList* list = this;
  while (list->m_pParent) list = list->m_pParent;
  return list;
}

void KvtBookMarkList::RemoveAll() {
  m_BookMarks.clear();
  m_Lists.clear();
}

void KvtBookMarkList::Collect(std::vector<KvtBookMark*>& out) const {
  for (const auto& b : m_BookMarks) out.push_back(b.get());
  for (const auto& list : m_Lists) list->Collect(out);
}

int KvtBookMarkList::GetCount(int withSubLists) const {
  if (!withSubLists) return static_cast<int>(m_BookMarks.size());
  int count = static_cast<int>(m_BookMarks.size());
  for (const auto& list : m_Lists) count += list->GetCount(1);
  return count;
}

KvtBookMark* KvtBookMarkList::GetAt(int index, int withSubLists) const {
  if (index < 0) return nullptr;
  if (!withSubLists)
    return index < static_cast<int>(m_BookMarks.size()) ? m_BookMarks[static_cast<size_t>(index)].get() : nullptr;
  std::vector<KvtBookMark*> all;
  Collect(all);
  return index < static_cast<int>(all.size()) ? all[static_cast<size_t>(index)] : nullptr;
}

KvtBookMark* KvtBookMarkList::FindByName(const char16_t* name, int withSubLists) const {
  if (!name || !*name) return nullptr;
  std::vector<KvtBookMark*> all;
  if (withSubLists)
    Collect(all);
  else
    for (const auto& b : m_BookMarks) all.push_back(b.get());
  for (KvtBookMark* b : all)
    if (HxEqualsNoCase(b->GetName(), name)) return b;
  return nullptr;
}

KvtBookMark* KvtBookMarkList::FindById(int id, int withSubLists) const {
  for (const auto& b : m_BookMarks)
    if (b->GetId() == id) return b.get();
  if (withSubLists)
    for (const auto& list : m_Lists)
      if (KvtBookMark* b = list->FindById(id, 1)) return b;
  return nullptr;
}

int KvtBookMarkList::GetDepthOf(int id, int depth) const {
  for (const auto& b : m_BookMarks)
    if (b->GetId() == id) return depth;
  for (const auto& list : m_Lists) {
    const int found = list->GetDepthOf(id, depth + 1);
    if (found >= 0) return found;
  }
  return -1;
}

KvtBookMark* KvtBookMarkList::GetCurrent() const {
  std::vector<KvtBookMark*> all;
  Collect(all);
  for (KvtBookMark* b : all)
    if (b->IsCurrent()) return b;
  return nullptr;
}

void KvtBookMarkList::ClearCurrent() {
  std::vector<KvtBookMark*> all;
  Collect(all);
  for (KvtBookMark* b : all) b->SetCurrent(0);
}

KvtBookMark* KvtBookMarkList::SelectAt(int index) {
  ClearCurrent();
  KvtBookMark* b = GetAt(index, 1);
  if (b) b->SetCurrent(1);
  return b;
}

KvtBookMark* KvtBookMarkList::SelectById(int id) {
  ClearCurrent();
  KvtBookMark* b = FindById(id, 1);
  if (b) b->SetCurrent(1);
  return b;
}

int KvtBookMarkList::IndexOf(int id) const {
  std::vector<KvtBookMark*> all;
  Collect(all);
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i]->GetId() == id) return static_cast<int>(i);
  return -1;
}

int KvtBookMarkList::IdAt(int index) const {
  const KvtBookMark* b = GetAt(index, 1);
  return b ? b->GetId() : 0;
}

KvtBookMark* KvtBookMarkList::GetNext(int id) const {
  for (size_t i = 0; i + 1 < m_BookMarks.size(); ++i)
    if (m_BookMarks[i]->GetId() == id) return m_BookMarks[i + 1].get();
  return nullptr;
}

KvtBookMark* KvtBookMarkList::Add(const char16_t* name, const HxRotRect& view, const CoordInfo* frame,
                                  KvtDispMode* mode, const char16_t* comment) {
  return Insert(static_cast<int>(m_BookMarks.size()), name, view, frame, mode, comment);
}

KvtBookMark* KvtBookMarkList::Insert(int position, const char16_t* name, const HxRotRect& view,
                                     const CoordInfo* frame, KvtDispMode* mode, const char16_t* comment) {
  auto b = std::make_unique<KvtBookMark>();
  b->SetFromFrame(name, view, frame, mode, comment, 0, u"");
  KvtBookMark* made = b.get();
  InsertBookMark(position, b.release());
  return made;
}

void KvtBookMarkList::AddBookMark(KvtBookMark* bookmark) {
  InsertBookMark(static_cast<int>(m_BookMarks.size()), bookmark);
}

void KvtBookMarkList::InsertBookMark(int position, KvtBookMark* bookmark) {
  if (!bookmark) return;
  const size_t at = static_cast<size_t>(std::clamp(position, 0, static_cast<int>(m_BookMarks.size())));
  m_BookMarks.insert(m_BookMarks.begin() + static_cast<std::ptrdiff_t>(at), std::unique_ptr<KvtBookMark>(bookmark));
}

int KvtBookMarkList::RemoveAt(int index, int withSubLists) {
  KvtBookMark* b = GetAt(index, withSubLists);
  KvtBookMarkList* holder = b ? FindListOf(b->GetId()) : nullptr;
  if (!holder) return 0;
  auto& own = holder->m_BookMarks;
  own.erase(std::find_if(own.begin(), own.end(), [b](const auto& p) { return p.get() == b; }));
  return 1;
}

int KvtBookMarkList::RemoveByName(const char16_t* name, int withSubLists) {
  KvtBookMark* b = FindByName(name, withSubLists);
  return b ? RemoveAt(IndexOf(b->GetId()), 1) : 0;
}

namespace {

// Moves the item at `from` to `to` (clamped into the array); 0 when `from`
// is outside the array or the two are equal.
template <class T>
int MoveItem(std::vector<T>& items, int to, int from) {
  const int n = static_cast<int>(items.size());
  if (from < 0 || from >= n) return 0;
  to = std::clamp(to, 0, n - 1);
  if (to == from) return 0;
  T item = std::move(items[static_cast<size_t>(from)]);
  items.erase(items.begin() + from);
  items.insert(items.begin() + to, std::move(item));
  return 1;
}

}  // namespace

int KvtBookMarkList::Move(int to, int from) { return MoveItem(m_BookMarks, to, from); }

int KvtBookMarkList::Swap(int a, int b) {
  if (a < 0 || b < 0 || a == b) return 0;
  KvtBookMark* first = GetAt(a, 1);
  KvtBookMark* second = GetAt(b, 1);
  if (!first || !second) return 0;
  KvtBookMarkList* holder = FindListOf(first->GetId());
  if (!holder || holder != FindListOf(second->GetId())) return 0;
  auto& own = holder->m_BookMarks;
  auto at = [&own](KvtBookMark* p) {
    return std::find_if(own.begin(), own.end(), [p](const auto& q) { return q.get() == p; });
  };
  std::iter_swap(at(first), at(second));
  return 1;
}

// ---- sub-lists ---------------------------------------------------------------------------------------------

int KvtBookMarkList::AddList(KvtBookMarkList* list) {
  if (list && FindListById(list->GetId())) return 0;
  std::unique_ptr<KvtBookMarkList> owned(list);
  if (!owned) owned = std::make_unique<KvtBookMarkList>();
  owned->m_pParent = this;
  const int id = owned->GetId();
  m_Lists.push_back(std::move(owned));
  return id;
}

int KvtBookMarkList::InsertListAt(int position, KvtBookMarkList* list) {
  const size_t at = static_cast<size_t>(std::clamp(position, 0, static_cast<int>(m_Lists.size())));
  std::unique_ptr<KvtBookMarkList> owned(list);
  if (!owned) owned = std::make_unique<KvtBookMarkList>();
  owned->m_pParent = this;
  m_Lists.insert(m_Lists.begin() + static_cast<std::ptrdiff_t>(at), std::move(owned));
  return 1;
}

int KvtBookMarkList::InsertList(int position, KvtBookMarkList* list) {
  if (list && FindListById(list->GetId())) return 0;
  return InsertListAt(position, list);
}

int KvtBookMarkList::RemoveList(int key, int byIndex, int deleteList) {
  return byIndex ? RemoveListAt(key, deleteList) : RemoveListById(key, deleteList);
}

KvtBookMarkList* KvtBookMarkList::FindListHolding(int listId) {
  for (const auto& list : m_Lists)
    if (list->GetId() == listId) return this;
  for (const auto& list : m_Lists)
    if (KvtBookMarkList* holder = list->FindListHolding(listId)) return holder;
  return nullptr;
}

int KvtBookMarkList::RemoveListById(int id, int deleteList) {
  KvtBookMarkList* holder = FindListHolding(id);
  if (!holder) return 0;
  auto& own = holder->m_Lists;
  for (size_t i = 0; i < own.size(); ++i)
    if (own[i]->GetId() == id) return holder->RemoveListAt(static_cast<int>(i), deleteList);
  return 0;
}

int KvtBookMarkList::RemoveListAt(int index, int deleteList) {
  if (index < 0 || index >= static_cast<int>(m_Lists.size())) return 0;
  std::unique_ptr<KvtBookMarkList> list = std::move(m_Lists[static_cast<size_t>(index)]);
  m_Lists.erase(m_Lists.begin() + index);
  list->m_pParent = nullptr;
  if (!deleteList) list.release();  // the caller keeps it
  return 1;
}

int KvtBookMarkList::MoveList(int to, int from) { return MoveItem(m_Lists, to, from); }

int KvtBookMarkList::SwapLists(int a, int b) {
  const int n = static_cast<int>(m_Lists.size());
  if (a < 0 || b < 0 || a >= n || b >= n || a == b) return 0;
  std::swap(m_Lists[static_cast<size_t>(a)], m_Lists[static_cast<size_t>(b)]);
  return 1;
}

int KvtBookMarkList::MoveListWithin(int to, int from) {
  const int n = static_cast<int>(m_Lists.size());
  if (from < 0 || from >= n) return 0;
  std::unique_ptr<KvtBookMarkList> list = std::move(m_Lists[static_cast<size_t>(from)]);
  m_Lists.erase(m_Lists.begin() + from);
  to = std::clamp(to, 0, n - 1);
  m_Lists.insert(m_Lists.begin() + to, std::move(list));
  return 1;
}

KvtBookMarkList* KvtBookMarkList::GetListAt(int index) const {
  return index >= 0 && index < static_cast<int>(m_Lists.size()) ? m_Lists[static_cast<size_t>(index)].get() : nullptr;
}

KvtBookMarkList* KvtBookMarkList::FindListById(int id) {
  if (m_nId == id) return this;
  for (const auto& list : m_Lists)
    if (KvtBookMarkList* found = list->FindListById(id)) return found;
  return nullptr;
}

KvtBookMarkList* KvtBookMarkList::FindListByName(const char16_t* name) {
  if (!name) return nullptr;
  if (m_strName == name) return this;
  for (const auto& list : m_Lists)
    if (KvtBookMarkList* found = list->FindListByName(name)) return found;
  return nullptr;
}

KvtBookMarkList* KvtBookMarkList::FindListOf(int bookmarkId) {
  for (const auto& b : m_BookMarks)
    if (b->GetId() == bookmarkId) return this;
  for (const auto& list : m_Lists)
    if (KvtBookMarkList* found = list->FindListOf(bookmarkId)) return found;
  return nullptr;
}

int KvtBookMarkList::GetListDepth(int listId, int depth) const {
  for (const auto& list : m_Lists)
    if (list->GetId() == listId) return depth;
  for (const auto& list : m_Lists) {
    const int found = list->GetListDepth(listId, depth + 1);
    if (found >= 0) return found;
  }
  return -1;
}

KvtBookMarkList* KvtBookMarkList::GetNextList(int listId) const {
  for (size_t i = 0; i + 1 < m_Lists.size(); ++i)
    if (m_Lists[i]->GetId() == listId) return m_Lists[i + 1].get();
  return nullptr;
}

int KvtBookMarkList::AppendCopies(const KvtBookMarkList& other) {
  std::vector<KvtBookMark*> all;
  other.Collect(all);
  int added = 0;
  for (KvtBookMark* b : all)
    if (KvtBookMark* copy = b->Clone()) {
      AddBookMark(copy);
      ++added;
    }
  return added;
}

// ---- stored forms ---------------------------------------------------------------------------------------

void KvtBookMarkList::Write(CFile* file, _FILEPTR* entry, uint64_t base) {
  if (!entry || (m_BookMarks.empty() && m_Lists.empty())) return;
  const uint64_t start = file->GetPosition();
  entry->count = static_cast<int32_t>(m_BookMarks.size() + m_Lists.size());
  entry->offset = static_cast<int64_t>(start - base);
  ListHead head{};
  head.Size = kHeadSize;
  head.BookMarks = static_cast<int32_t>(m_BookMarks.size());
  head.Lists = static_cast<int32_t>(m_Lists.size());
  std::vector<uint32_t> offsets(m_BookMarks.size());
  std::vector<_FILEPTR> lists(m_Lists.size());
  const unsigned offsetBytes = static_cast<unsigned>(offsets.size() * 4);
  const unsigned listBytes = static_cast<unsigned>(lists.size() * sizeof(_FILEPTR));
  file->Write(&head, sizeof head);
  file->Write(offsets.data(), offsetBytes);
  file->Write(lists.data(), listBytes);
  for (size_t i = 0; i < m_BookMarks.size(); ++i) {
    offsets[i] = static_cast<uint32_t>(file->GetPosition() - start);
    m_BookMarks[i]->Write(file);
  }
  for (size_t i = 0; i < m_Lists.size(); ++i) m_Lists[i]->Write(file, &lists[i], base);
  WriteText(file, head.Name, m_strName, base);
  const uint64_t end = file->GetPosition();
  entry->length = static_cast<int64_t>(end - start);
  Seek(file, start);
  file->Write(&head, sizeof head);
  file->Write(offsets.data(), offsetBytes);
  file->Write(lists.data(), listBytes);
  Seek(file, end);
}

int KvtBookMarkList::Read(CFile* file, const _FILEPTR* entry, uint64_t base) {
  if (!file || !entry) return 0;
  ReadGuard guard;
  return ReadList(file, entry->count, entry->length, entry->offset, base, false, 0, guard);
}

int KvtBookMarkList::ReadV6(CFile* file, const _FILEPTR_S* entry, uint64_t base) {
  if (!file || !entry) return 0;
  ReadGuard guard;
  return ReadList(file, entry->count, 0, entry->offset, base, true, 0, guard);
}

int KvtBookMarkList::ReadList(CFile* file, int64_t count, int64_t length, int64_t offset, uint64_t base, bool v6,
                              int depth, ReadGuard& guard) {
  if (count <= 0 || offset < 0 || depth > kMaxDepth) return 0;
  // A list that points back at itself, at a list above it or at a list
  // already read is not read again.
  if (!guard.lists.insert(base + static_cast<uint64_t>(offset)).second) return 0;
  if (!DocSeekBlock(file, base, offset, kHeadSize)) return 0;
  const uint64_t start = file->GetPosition();
  ListHead head;
  if (!DocReadExact(file, &head, sizeof head) || head.Size != kHeadSize) return 0;
  if (head.BookMarks < 0 || head.Lists < 0) return 0;
  const uint64_t entrySize = v6 ? sizeof(_FILEPTR_S) : sizeof(_FILEPTR);
  const uint64_t table = 4ull * static_cast<uint64_t>(head.BookMarks) + entrySize * static_cast<uint64_t>(head.Lists);
  if (table > DocRemaining(file) || (!v6 && kHeadSize + table > static_cast<uint64_t>(std::max<int64_t>(length, 0))))
    return 0;
  std::vector<uint32_t> offsets(static_cast<size_t>(head.BookMarks));
  std::vector<uint8_t> entries(static_cast<size_t>(entrySize * static_cast<uint64_t>(head.Lists)));
  if (!DocReadExact(file, offsets.data(), offsets.size() * 4) || !DocReadExact(file, entries.data(), entries.size()))
    return 0;
  for (uint32_t at : offsets) {
    if (!guard.bookmarks.insert(start + at).second || !DocSeekBlock(file, start, at, KvtBookMark::kHeadSize))
      continue;
    auto b = std::make_unique<KvtBookMark>();
    if (b->Read(file)) m_BookMarks.push_back(std::move(b));
  }
  for (int32_t i = 0; i < head.Lists; ++i) {
    const uint8_t* e = entries.data() + entrySize * static_cast<uint64_t>(i);
    int64_t subCount = 0, subLength = 0, subOffset = 0;
    if (v6) {
      _FILEPTR_S s;
      std::memcpy(&s, e, sizeof s);
      subCount = s.count;
      subOffset = s.offset;
    } else {
      _FILEPTR l;
      std::memcpy(&l, e, sizeof l);
      subCount = l.count;
      subLength = l.length;
      subOffset = l.offset;
    }
    auto list = std::make_unique<KvtBookMarkList>();
    if (list->ReadList(file, subCount, subLength, subOffset, base, v6, depth + 1, guard)) {
      list->m_pParent = this;
      m_Lists.push_back(std::move(list));
    }
  }
  ReadText(file, head.Name, m_strName, base);
  return 1;
}

int KvtBookMarkList::SaveFile(const std::u16string& path) {
  return SaveThroughTemp(path, [this](CFile* file) {
    _FILEPTR entry{};
    Write(file, &entry, 0);
  });
}

int KvtBookMarkList::LoadFile(const std::u16string& path) {
  std::unique_ptr<CFile> file(path.empty() ? nullptr : HxOpenReadFile(path.c_str()));
  if (!file) return 0;
  try {
    const _FILEPTR entry{1, 0, static_cast<int64_t>(file->GetLength()), 0};
    return Read(file.get(), &entry, 0);
  } catch (const CFileException&) {
    return 0;
  }
}

KvtBookMarkList* KvtBookMarkList::Clone() {
  HxMemFile image;
  _FILEPTR entry{};
  Write(&image, &entry, 0);
  image.SeekToBegin();
  auto copy = std::make_unique<KvtBookMarkList>();
  copy->Read(&image, &entry, 0);
  return copy.release();
}

void KvtBookMarkList::CopyFrom(KvtBookMarkList& other) {
  if (&other == this) return;
  HxMemFile image;
  _FILEPTR entry{};
  other.Write(&image, &entry, 0);
  RemoveAll();
  m_strName = other.m_strName;
  image.SeekToBegin();
  Read(&image, &entry, 0);
}

int KvtBookMarkList::IsEqual(KvtBookMarkList& other) {
  HxMemFile a, b;
  _FILEPTR ea{}, eb{};
  Write(&a, &ea, 0);
  other.Write(&b, &eb, 0);
  return Image(a) == Image(b) ? 1 : 0;
}
