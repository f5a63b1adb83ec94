// The undo store of a table: the undo and redo lists of saved values, the
// steps that group their entries (what one undo or redo performs), the depth
// (the most steps a list keeps) and the switch of the setters' recording.
// The table makes the entries and applies them; the store keeps each list
// and its steps consistent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One undo entry: a cell (record >= -16), a whole column (-999), a field that
// was added (-998) or removed (-997).
struct KvtDbUndoRecord {
  int nRecord = 0;
  int nField = 0;
  int nType = 0;
  std::vector<uint8_t> data;
};
enum : int { kUndoColumn = -999, kUndoFieldAdded = -998, kUndoFieldRemoved = -997 };

// Setter flags (bit 0 also chooses the redo list of KvtDbUndoStore::Push).
enum : int { kDbSetUndo = 0x1, kDbSetJoinStep = 0x10, kDbSetKeepRedo = 0x100, kDbSetUnion = 0x1000 };

class KvtDbUndoStore {
public:
  int GetDepth() const { return m_nDepth; }
  // Below 0 counts as 0; recording is on exactly when the depth is above 0.
  void SetDepth(int depth);
  int IsRecording() const { return m_bRecording; }
  // Switches the setters' recording; the previous switch.
  int SetRecording(int flag);
  void Clear();

  // Adds an entry to the undo list, or to the redo list when bit 0 of flags
  // is set. A new undo entry empties the redo list unless kDbSetJoinStep or
  // kDbSetKeepRedo; an entry starts a step unless kDbSetJoinStep. Beyond the
  // depth the oldest step goes.
  void Push(KvtDbUndoRecord entry, int flags);
  // Removes the newest undo entry, and its step when the entry started it.
  void DropLast();
  // Starts a step on the undo list; the recording switch.
  int BeginStep();

  // Performing lists: `redo` chooses the redo list, else the undo list.
  // The first entry of the list's last step; -1 when the list has no step.
  int LastStepStart(bool redo) const;
  // The last step of the list is being performed: it leaves the list's
  // steps, and a step opens on the other list for the inverse entries.
  void OpenInverseStep(bool redo);
  size_t Count(bool redo) const { return List(redo).size(); }
  const KvtDbUndoRecord& Last(bool redo) const { return List(redo).back(); }
  void PopLast(bool redo) { List(redo).pop_back(); }

  const std::vector<KvtDbUndoRecord>& UndoList() const { return m_arrUndo; }
  const std::vector<KvtDbUndoRecord>& RedoList() const { return m_arrRedo; }
  const std::vector<int>& UndoSteps() const { return m_arrUndoSteps; }
  const std::vector<int>& RedoSteps() const { return m_arrRedoSteps; }

private:
  std::vector<KvtDbUndoRecord>& List(bool redo) { return redo ? m_arrRedo : m_arrUndo; }
  const std::vector<KvtDbUndoRecord>& List(bool redo) const { return redo ? m_arrRedo : m_arrUndo; }
  std::vector<int>& Steps(bool redo) { return redo ? m_arrRedoSteps : m_arrUndoSteps; }

  int m_nDepth = 50;
  int m_bRecording = 1;
  std::vector<KvtDbUndoRecord> m_arrUndo;
  std::vector<KvtDbUndoRecord> m_arrRedo;
  std::vector<int> m_arrUndoSteps;  // index of each step's first entry
  std::vector<int> m_arrRedoSteps;
};
