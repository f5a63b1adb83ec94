// Where a layer keeps what the entry check of the whole-layer operations
// (layer/ops/ValidInput) found on it: the verdicts on its polygons and the
// repaired pieces of the invalid ones, for the next operation on the
// unchanged layer. The layer owns the slot and drops what it holds with
// itself; the holder says which state of the layer its finding describes
// and compares that with the layer's before using it. Operations on
// several threads read and replace the held finding at once.
#pragma once

#include <memory>
#include <mutex>

struct EntryCheckMemo;

class EntryCheckSlot {
public:
  std::shared_ptr<EntryCheckMemo> Get() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_memo;
  }
  void Set(std::shared_ptr<EntryCheckMemo> memo) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_memo = std::move(memo);
  }

private:
  mutable std::mutex m_mutex;
  std::shared_ptr<EntryCheckMemo> m_memo;
};
