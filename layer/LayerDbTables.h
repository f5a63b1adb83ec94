// The five attribute tables of a layer (nodes, arcs, polygons, points, mesh
// cells, by table index) and whether each keeps its title when the layer is
// renamed. The set owns its tables; a table handed out by Release belongs to
// the caller.
#pragma once

#include <array>
#include <memory>

#include "platform/win/WinTypes.h"

class KvtDb;

class LayerDbTables {
public:
  static constexpr int kCount = 5;

  LayerDbTables();
  ~LayerDbTables();
  LayerDbTables(const LayerDbTables&) = delete;
  LayerDbTables& operator=(const LayerDbTables&) = delete;

  // The table at index 0..4 (null when none).
  KvtDb* Get(int index) const { return m_tables[index].get(); }
  // The five tables, nulls included, for walking them all.
  std::array<KvtDb*, kCount> All() const;
  // Takes `table` into the slot (deleting the table it held).
  void Adopt(int index, std::unique_ptr<KvtDb> table);
  // Deletes the table at the index.
  void Delete(int index);
  void DeleteAll();
  // Hands the table at the index to the caller and leaves the slot empty.
  KvtDb* Release(int index) { return m_tables[index].release(); }

  BYTE IsTitleFixed(int index) const { return m_titleFixed[index]; }
  void SetTitleFixed(int index, BYTE value) { m_titleFixed[index] = value; }

private:
  std::array<std::unique_ptr<KvtDb>, kCount> m_tables;
  std::array<BYTE, kCount> m_titleFixed{};
};
