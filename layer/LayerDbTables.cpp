/*
 * Makes attribute tables on demand for several readers at once. The owning pointers change only
 * under the lock, and an atomic copy of each lets Peek, and Get for a table already made, go
 * without it. Each change of a slot must therefore update both. Indexes are not checked, so
 * callers keep them within 0 to 4.
 */
#include "layer/LayerDbTables.h"

#include "db/KvtDb.h"

LayerDbTables::LayerDbTables() = default;
LayerDbTables::~LayerDbTables() = default;

void LayerDbTables::SetMaker(Maker maker) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_maker = std::move(maker);
}

KvtDb* LayerDbTables::Get(int index) const {
  if (KvtDb* table = Peek(index)) return table;
  std::lock_guard<std::mutex> lock(m_lock);
  // Tested again under the lock, as another thread may have made the table since Peek. The maker
  // runs with the lock held, so it must not call a locking method of this set.
  if (!m_tables[index] && m_maker && !m_closed) {
    m_tables[index] = m_maker(index);
    Publish(index);
  }
  return m_tables[index].get();
}

std::unique_ptr<KvtDb> LayerDbTables::MakeDetached(int index) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_maker ? m_maker(index) : nullptr;
}

std::array<KvtDb*, LayerDbTables::kCount> LayerDbTables::All() const {
  std::array<KvtDb*, kCount> tables{};
  for (int index = 0; index < kCount; ++index) tables[index] = Peek(index);
  return tables;
}

// Tables taken out of the set are deleted after its lock is let go, since a
// table's destructor may reach the layer.
void LayerDbTables::Adopt(int index, std::unique_ptr<KvtDb> table) {
  std::unique_ptr<KvtDb> old;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    old = std::move(m_tables[index]);
    m_tables[index] = std::move(table);
    Publish(index);
  }
}

void LayerDbTables::Delete(int index) {
  std::unique_ptr<KvtDb> old;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Unpublished first, so that Peek no longer hands out the pointer by the time the table is
    // deleted.
    m_published[index].store(nullptr, std::memory_order_release);
    old = std::move(m_tables[index]);
  }
}

void LayerDbTables::DeleteAll() {
  std::array<std::unique_ptr<KvtDb>, kCount> old;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Set before the tables are deleted, so a table destructor that reaches Get receives null
    // instead of causing a new table.
    m_closed = true;
    for (int index = 0; index < kCount; ++index) {
      m_published[index].store(nullptr, std::memory_order_release);
      old[index] = std::move(m_tables[index]);
    }
  }
  for (auto& table : old) table.reset();
}

KvtDb* LayerDbTables::Release(int index) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_published[index].store(nullptr, std::memory_order_release);
  return m_tables[index].release();
}
