/*
 * Keeps undo and redo entries in two flat lists, each cut into steps by a list of start indices.
 * Push adds entries and trims the oldest step beyond the depth. To perform a step, read
 * LastStepStart before OpenInverseStep, which removes that start; the inverse entries then need
 * kDbSetJoinStep, or Push would open further steps.
 */
#include "db/KvtDbUndoStore.h"

#include <algorithm>

void KvtDbUndoStore::SetDepth(int depth) {
  m_nDepth = depth < 0 ? 0 : depth;
  m_bRecording = m_nDepth > 0 ? 1 : 0;
}

int KvtDbUndoStore::SetRecording(int flag) {
  const int old = m_bRecording;
  m_bRecording = flag;
  return old;
}

void KvtDbUndoStore::Clear() {
  m_arrUndo.clear();
  m_arrRedo.clear();
  m_arrUndoSteps.clear();
  m_arrRedoSteps.clear();
}

void KvtDbUndoStore::Push(KvtDbUndoRecord entry, int flags) {
  const bool redo = (flags & 1) != 0;
  std::vector<KvtDbUndoRecord>& list = List(redo);
  std::vector<int>& steps = Steps(redo);
  if (!redo && !(flags & (kDbSetJoinStep | kDbSetKeepRedo))) {
    m_arrRedo.clear();
    m_arrRedoSteps.clear();
  }
  if (!(flags & kDbSetJoinStep)) steps.push_back(static_cast<int>(list.size()));
  list.push_back(std::move(entry));
  // With depth 0 the only step is dropped at once, its end being the list's end, so nothing is
  // kept.
  if (static_cast<int>(steps.size()) > m_nDepth) {
    // Drop the oldest step.
    const size_t end = steps.size() >= 2 ? static_cast<size_t>(steps[1]) : list.size();
    list.erase(list.begin(), list.begin() + static_cast<ptrdiff_t>(std::min(end, list.size())));
    steps.erase(steps.begin());
    // Starts are indices into the shortened list: steps {0, 3, 5} lose three entries and become
    // {3, 5}, then {0, 2}.
    if (!steps.empty()) {
      const int first = steps.front();
      for (int& s : steps) s -= first;
    }
  }
}

void KvtDbUndoStore::DropLast() {
  if (m_arrUndo.empty()) return;
  m_arrUndo.pop_back();
  // The step goes with its only entry; a step that the entry joined stays.
  if (!m_arrUndoSteps.empty() && m_arrUndoSteps.back() >= static_cast<int>(m_arrUndo.size()))
    m_arrUndoSteps.pop_back();
}

int KvtDbUndoStore::BeginStep() {
  m_arrUndoSteps.push_back(static_cast<int>(m_arrUndo.size()));
  return m_bRecording;
}

int KvtDbUndoStore::LastStepStart(bool redo) const {
  const std::vector<int>& steps = redo ? m_arrRedoSteps : m_arrUndoSteps;
  if (steps.empty() || List(redo).empty()) return -1;
  return std::max(0, steps.back());
}

void KvtDbUndoStore::OpenInverseStep(bool redo) {
  Steps(redo).pop_back();
  Steps(!redo).push_back(static_cast<int>(List(!redo).size()));
}
