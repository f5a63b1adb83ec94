#include "layer/LayerDbTables.h"

#include "db/KvtDb.h"

LayerDbTables::LayerDbTables() = default;
LayerDbTables::~LayerDbTables() = default;

std::array<KvtDb*, LayerDbTables::kCount> LayerDbTables::All() const {
  std::array<KvtDb*, kCount> tables{};
  for (int index = 0; index < kCount; ++index) tables[index] = m_tables[index].get();
  return tables;
}

void LayerDbTables::Adopt(int index, std::unique_ptr<KvtDb> table) { m_tables[index] = std::move(table); }

void LayerDbTables::Delete(int index) { m_tables[index].reset(); }

void LayerDbTables::DeleteAll() {
  for (auto& table : m_tables) table.reset();
}
