// The project's display modes: the default display mode, the folder tree of
// named display modes and the copies between them; also the construction of
// the project's other view parts (bookmarks, undo and redo stores).
#include <algorithm>
#include <memory>

#include "layer/KvtLayer.h"
#include "project/KvtBookmark.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/KvtPartMake.h"
#include "project/KvtUndo.h"
#include "util/HxMemFile.h"

// The folder is the root of the named modes and takes the project title as its name. The default
// mode is a separate part and is not in the folder.
void KvtMgr::ConstructDispModeMembers() {
  m_pDispModeFolder = KvtMakePart<KvtFolder<KvtDispMode>>(0);
  m_pDispModeFolder->SetOwner(this);
  m_pDispModeFolder->SetName(GetTitle());
  m_pDispMode = KvtMakePart<KvtDispMode>();
  m_pDispMode->SetMgr(this);
  m_pDispMode->ClearModified();
  m_pUndo = KvtMakePart<UndoBuffer>(this);
  m_pRedo = KvtMakePart<UndoBuffer>(this);
  m_pBookMarks = KvtMakePart<KvtBookMarkList>();
  // Comes last, so that the owner and name set above do not leave a new project marked as
  // modified.
  m_pDispModeFolder->SetModified(0, 0, 9999);
}

// The other methods use these pointers without a test, so none of them may run between this call
// and a new ConstructDispModeMembers.
void KvtMgr::DestroyDispModeMembers() {
  m_pDispMode.reset();
  m_pDispModeFolder.reset();
  m_pUndo.reset();
  m_pRedo.reset();
  m_pBookMarks.reset();
}

void KvtMgr::CaptureDefaultDispMode() { m_pDispMode->Capture(this, 0); }

int KvtMgr::IsDispModeModified() const {
  return m_pDispMode->IsModified() || m_pDispModeFolder->IsModified(9999) ? 1 : 0;
}

void KvtMgr::ClearDispModeModified() {
  m_pDispMode->ClearModified();
  m_pDispModeFolder->ClearModified();
}

// Takes the highest serial of the default mode and the named modes: a default of 4 with modes at 7
// and 5 gives 7.
int KvtMgr::GetDispModeSerial() const {
  int serial = m_pDispMode->GetChangeSerial();
  for (int i = 0, n = m_pDispModeFolder->GetCount(9999); i < n; ++i)
    if (const KvtDispMode* mode = m_pDispModeFolder->GetAt(i)) serial = std::max(serial, mode->GetChangeSerial());
  return serial;
}

void KvtMgr::RenameDispModeFolder(const std::u16string& title) {
  // The modified state is saved and put back around SetName, so a new title does not by itself
  // make the folder count as changed.
  const int modified = m_pDispModeFolder->IsModified(9999);
  m_pDispModeFolder->SetName(title);
  m_pDispModeFolder->SetModified(modified, 0, 9999);
}

// ---- lookups ----------------------------------------------------------------------------------

int KvtMgr::GetDispModeCount() const { return m_pDispModeFolder->GetCount(9999); }

// The value -1 selects the default mode whatever byIndex says; other values go to the folder as an
// index or an ID.
KvtDispMode* KvtMgr::GetDispModeItem(int value, int byIndex) const {
  return value == -1 ? m_pDispMode.get() : m_pDispModeFolder->Get(value, byIndex);
}

KvtDispMode* KvtMgr::GetDispModeById(int id) const {
  return id == -1 ? m_pDispMode.get() : m_pDispModeFolder->FindById(id);
}

KvtDispMode* KvtMgr::GetDispModeAt(int index) const {
  return index == -1 ? m_pDispMode.get() : m_pDispModeFolder->GetAt(index);
}

// Searches the folder only, so the default mode is not found by its title.
KvtDispMode* KvtMgr::FindDispMode(const char16_t* title) const { return m_pDispModeFolder->FindByName(title, 9999); }

// Drops leading path parts one at a time until a layer matches. "A\B\C" tries "B\C" and then "C".
// The full path is not tried, and a path without a backslash gives nullptr.
KvtLayer* KvtMgr::FindLayerByTrimmedPath(const char16_t* path) const {
  if (!path) return nullptr;
  std::u16string rest(path);
  for (size_t cut = rest.find(u'\\'); cut != std::u16string::npos; cut = rest.find(u'\\')) {
    rest.erase(0, cut + 1);
    if (KvtLayer* layer = FindLayer(rest.c_str())) return layer;
  }
  return nullptr;
}

// ---- adding and removing ------------------------------------------------------------------------

int KvtMgr::AddDispMode(KvtDispMode* mode, int capture) {
  if (!mode) return 0;
  if (capture) mode->Capture(this, 0);
  mode->SetMgr(this);
  m_pDispModeFolder->Add(mode);
  SetModified(TRUE);
  return 1;
}

int KvtMgr::InsertDispMode(KvtDispMode* mode, int index, int folderId, int capture) {
  if (!mode) return 0;
  // Folder ID 0 stands for the root. The folder is found before the capture, so an unknown ID
  // leaves the mode untouched.
  KvtFolder<KvtDispMode>* folder =
      folderId == 0 ? m_pDispModeFolder.get() : m_pDispModeFolder->FindFolderById(folderId);
  if (!folder) return 0;
  if (capture) mode->Capture(this, 0);
  mode->SetMgr(this);
  folder->InsertAt(index, mode);
  return 1;
}

int KvtMgr::RemoveDispMode(int value, int byIndex, int deleteMode) {
  KvtDispMode* mode = m_pDispModeFolder->Get(value, byIndex);
  // Get accepts an index or an ID, but removal goes by ID, so the mode found is asked for its own.
  // The default mode cannot be removed this way.
  if (!mode || !m_pDispModeFolder->RemoveById(mode->GetId(), deleteMode)) return 0;
  SetModified(TRUE);
  return 1;
}

void KvtMgr::ClearDispModes(int deleteModes) {
  // Removes the first mode until none is left or a removal fails. Index 0 stays right because the
  // rest move up.
  while (RemoveDispMode(0, 1, deleteModes)) {
  }
}

int KvtMgr::MoveDispMode(int target, int source) {
  if (!m_pDispModeFolder->MoveItem(target, source)) return 0;
  SetModified(TRUE);
  return 1;
}

int KvtMgr::SwapDispModes(int a, int b) {
  if (!m_pDispModeFolder->Swap(a, b)) return 0;
  SetModified(TRUE);
  return 1;
}

KvtFolder<KvtDispMode>* KvtMgr::SetDispModeFolder(KvtFolder<KvtDispMode>* folder) {
  if (!folder) return nullptr;
  // The old folder is released, not destroyed, and the caller takes it over. A null argument
  // changes nothing and also returns nullptr.
  KvtFolder<KvtDispMode>* previous = m_pDispModeFolder.release();
  m_pDispModeFolder = KvtPartPtr<KvtFolder<KvtDispMode>>(folder, &KvtDestroyPart<KvtFolder<KvtDispMode>>);
  folder->SetName(GetTitle());
  folder->SetOwner(this);
  folder->SetKind(1);
  return previous;
}

// ---- the default display mode -----------------------------------------------------------------------

void KvtMgr::SetDispMode(KvtDispMode* mode) {
  if (!mode) return;
  HxMemFile image;
  // Selecting the default mode itself needs no copy, but the project is still marked as modified.
  if (mode != m_pDispMode.get()) {
    mode->WriteImageKeepingState(&image, kDispModeDrawOrder);
    // Writing leaves the position at the end of the image, and ReadBinary must start at its
    // beginning.
    image.SeekToBegin();
    m_pDispMode->ReadBinary(&image, nullptr, nullptr);
  }
  SetModified(TRUE);
}

int KvtMgr::SelectDispMode(int value, int byIndex) {
  KvtDispMode* mode = m_pDispModeFolder->Get(value, byIndex);
  if (!mode) return 0;
  SetDispMode(mode);
  return 1;
}

// The second argument chooses the meaning of the number: 0 for an ID, 1 for an index.
int KvtMgr::SelectDispModeById(int id) { return SelectDispMode(id, 0); }
int KvtMgr::SelectDispModeAt(int index) { return SelectDispMode(index, 1); }

int KvtMgr::SelectDispModeByName(const char16_t* title) {
  KvtDispMode* mode = FindDispMode(title);
  if (!mode) return 0;
  // Copies into the existing default mode, so pointers to it stay valid and the named mode remains
  // a separate object.
  m_pDispMode->CopyFrom(mode);
  SetModified(TRUE);
  return 1;
}
