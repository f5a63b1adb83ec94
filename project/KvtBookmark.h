// Bookmarks: saved views of a project's map (a name, a rotated view rectangle
// with the EPSG code of its coordinate system, a copy of a display mode, a
// print layout, a time stamp and two free texts), kept in a tree of
// KvtBookMarkList nodes that hold bookmarks and further lists. Every project
// owns one root list, stored inside its project file.
//
// The print layout class comes later: until then a bookmark keeps its stored
// print-layout block as bytes and writes it back unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "doc/FilePtr.h"
#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class CFile;
class CoordInfo;
class KvtDispMode;
class KvtPrintInfo;

class KvtBookMark {
public:
  static constexpr uint32_t kHeadSize = 128;

  KvtBookMark();
  ~KvtBookMark();
  KvtBookMark(const KvtBookMark&) = delete;
  KvtBookMark& operator=(const KvtBookMark&) = delete;

  int GetId() const { return m_nId; }
  // Takes ownership of `mode` (null allowed); null texts become empty.
  KvtBookMark* Set(const char16_t* name, const HxRotRect& view, int epsg, KvtDispMode* mode,
                   const char16_t* comment, int option, const char16_t* note);
  KvtBookMark* SetFromFrame(const char16_t* name, const HxRotRect& view, const CoordInfo* frame, KvtDispMode* mode,
                            const char16_t* comment, int option, const char16_t* note);
  std::u16string GetView(HxRotRect* view, int* epsg) const;
  std::u16string GetName() const { return m_strName; }
  KvtDispMode* GetDispMode() const { return m_pDispMode.get(); }
  // The print layout kept with the view (owned; null when none).
  KvtPrintInfo* GetPrintInfo() const { return m_pPrintInfo.get(); }
  // Keeps a copy of `layout` (null: none) in place of the held one.
  void SetPrintInfo(const KvtPrintInfo* layout);
  double GetTime() const { return m_dTime; }
  void SetTime(double oleDate) { m_dTime = oleDate; }
  int IsDefined() const { return m_bDefined; }
  int IsCurrent() const { return m_bCurrent; }
  void SetCurrent(int current) { m_bCurrent = current; }
  const std::u16string& GetComment() const { return m_strComment; }
  const std::u16string& GetNote() const { return m_strNote; }
  int GetOption() const { return m_nOption; }

  // One bookmark record at the current position; Read answers 0 for a short
  // record or a head whose first word is not 128.
  void Write(CFile* file);
  int Read(CFile* file);
  // A copy of every stored field under a new ID; the caller owns it.
  KvtBookMark* Clone();
  // Flags, name, view, a copy of the display mode and of the print layout,
  // option and note; keeps its own ID, EPSG code, time stamp and comment.
  void CopyFrom(const KvtBookMark& other);
  int LoadFile(const std::u16string& path);
  // Through a temporary file beside the target and a rename.
  int SaveFile(const std::u16string& path);

private:
  int m_nId;
  int m_bDefined = 0;
  int m_bCurrent = 0;
  std::u16string m_strName;
  int m_nEpsg = 0;
  HxRotRect m_View;
  double m_dTime = 0.0;
  std::unique_ptr<KvtDispMode> m_pDispMode;
  std::u16string m_strComment;
  std::unique_ptr<KvtPrintInfo> m_pPrintInfo;
  int m_nOption = 0;
  std::u16string m_strNote;
};

class KvtBookMarkList {
public:
  static constexpr uint32_t kHeadSize = 96;
  // Sub-lists deeper than this are not read.
  static constexpr int kMaxDepth = 32;

  KvtBookMarkList();
  ~KvtBookMarkList();
  KvtBookMarkList(const KvtBookMarkList&) = delete;
  KvtBookMarkList& operator=(const KvtBookMarkList&) = delete;

  int GetId() const { return m_nId; }
  const std::u16string& GetName() const { return m_strName; }
  void SetName(const char16_t* name) { m_strName = name ? name : u""; }
  KvtBookMarkList* GetParent() const { return m_pParent; }
  void SetParent(KvtBookMarkList* parent) { m_pParent = parent; }
  KvtBookMarkList* GetRoot();
  void RemoveAll();

  // ---- bookmarks (withSubLists: tree-wide index, depth first) ---------------------------
  int GetCount(int withSubLists) const;
  KvtBookMark* GetAt(int index, int withSubLists) const;
  KvtBookMark* FindByName(const char16_t* name, int withSubLists) const;
  KvtBookMark* FindById(int id, int withSubLists) const;
  int GetDepthOf(int id, int depth) const;
  KvtBookMark* GetCurrent() const;
  void ClearCurrent();
  KvtBookMark* SelectAt(int index);
  KvtBookMark* SelectById(int id);
  int IndexOf(int id) const;
  int IdAt(int index) const;
  KvtBookMark* GetNext(int id) const;
  KvtBookMark* Add(const char16_t* name, const HxRotRect& view, const CoordInfo* frame, KvtDispMode* mode,
                   const char16_t* comment);
  KvtBookMark* Insert(int position, const char16_t* name, const HxRotRect& view, const CoordInfo* frame,
                      KvtDispMode* mode, const char16_t* comment);
  void AddBookMark(KvtBookMark* bookmark);
  void InsertBookMark(int position, KvtBookMark* bookmark);
  int RemoveAt(int index, int withSubLists);
  int RemoveByName(const char16_t* name, int withSubLists);
  int Move(int to, int from);
  int Swap(int a, int b);

  // ---- sub-lists ----------------------------------------------------------------------------
  int AddList(KvtBookMarkList* list);
  int InsertListAt(int position, KvtBookMarkList* list);
  int InsertList(int position, KvtBookMarkList* list);
  int RemoveList(int key, int byIndex, int deleteList);
  int RemoveListById(int id, int deleteList);
  int RemoveListAt(int index, int deleteList);
  int MoveList(int to, int from);
  int SwapLists(int a, int b);
  int MoveListWithin(int to, int from);
  int GetListCount() const { return static_cast<int>(m_Lists.size()); }
  KvtBookMarkList* GetListAt(int index) const;
  KvtBookMarkList* FindListById(int id);
  KvtBookMarkList* FindListByName(const char16_t* name);
  KvtBookMarkList* FindListOf(int bookmarkId);
  int GetListDepth(int listId, int depth) const;
  KvtBookMarkList* GetNextList(int listId) const;
  int AppendCopies(const KvtBookMarkList& other);

  // ---- stored forms ------------------------------------------------------------------------------
  // Writes nothing for an empty list (the entry stays as it is).
  void Write(CFile* file, _FILEPTR* entry, uint64_t base);
  // Appends the stored list to this one; 1 also when single bookmarks or
  // sub-lists failed and were left out.
  int Read(CFile* file, const _FILEPTR* entry, uint64_t base);
  int ReadV6(CFile* file, const _FILEPTR_S* entry, uint64_t base);
  int SaveFile(const std::u16string& path);
  int LoadFile(const std::u16string& path);
  KvtBookMarkList* Clone();
  void CopyFrom(KvtBookMarkList& other);
  int IsEqual(KvtBookMarkList& other);

private:
  // Offsets of the lists read so far in one read: a list is read once.
  struct ReadGuard {
    std::set<uint64_t> lists;
    std::set<uint64_t> bookmarks;
  };
  int ReadList(CFile* file, int64_t count, int64_t length, int64_t offset, uint64_t base, bool v6, int depth,
               ReadGuard& guard);
  void Collect(std::vector<KvtBookMark*>& out) const;
  KvtBookMarkList* FindListHolding(int listId);

  int m_nId;
  std::u16string m_strName;
  KvtBookMarkList* m_pParent = nullptr;
  std::vector<std::unique_ptr<KvtBookMark>> m_BookMarks;
  std::vector<std::unique_ptr<KvtBookMarkList>> m_Lists;
};
