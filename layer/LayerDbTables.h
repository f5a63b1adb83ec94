// The five attribute tables of a layer (nodes, arcs, polygons, points, mesh
// cells, by table index) and whether each keeps its title when the layer is
// renamed. The set owns its tables; a table handed out by Release belongs to
// the caller.
//
// A table is made the first time it is asked for (Get), by the maker the
// layer gives, so that a layer whose tables nobody reads costs no tables.
// Get may be called from several threads at once (paints read a shared
// project under a shared lock): the first caller makes the table under the
// set's lock and every caller gets the same one. Peek and All see only the
// tables made so far; Adopt, Delete, Release and DeleteAll are changes made
// under the project's exclusive lock.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/win/WinTypes.h"

class KvtDb;

class LayerDbTables {
public:
  static constexpr int kCount = 5;
  using Maker = std::function<std::unique_ptr<KvtDb>(int index)>;

  LayerDbTables();
  ~LayerDbTables();
  LayerDbTables(const LayerDbTables&) = delete;
  LayerDbTables& operator=(const LayerDbTables&) = delete;

  // Tables asked for from now on are made by `maker` (none without one).
  void SetMaker(Maker maker);
  // The table at index 0..4, made when there is none yet (null when no
  // maker is set or the set was emptied by DeleteAll).
  KvtDb* Get(int index) const;
  // The table at the index if it was made, else null; makes nothing.
  KvtDb* Peek(int index) const { return m_published[index].load(std::memory_order_acquire); }
  // A table as Get would make it, owned by the caller and not kept (for
  // writing the image of a table nobody made); null without a maker.
  std::unique_ptr<KvtDb> MakeDetached(int index) const;
  // The tables made so far, nulls for the others, for walking them all.
  std::array<KvtDb*, kCount> All() const;
  // Takes `table` into the slot (deleting the table it held).
  void Adopt(int index, std::unique_ptr<KvtDb> table);
  // Deletes the table at the index (a later Get makes a new one).
  void Delete(int index);
  // Deletes every table; Get makes none afterwards.
  void DeleteAll();
  // Hands the table at the index to the caller and leaves the slot empty.
  KvtDb* Release(int index);

  BYTE IsTitleFixed(int index) const { return m_titleFixed[index]; }
  void SetTitleFixed(int index, BYTE value) { m_titleFixed[index] = value; }

private:
  void Publish(int index) const { m_published[index].store(m_tables[index].get(), std::memory_order_release); }

  mutable std::mutex m_lock;
  mutable std::array<std::unique_ptr<KvtDb>, kCount> m_tables;
  mutable std::array<std::atomic<KvtDb*>, kCount> m_published{};
  Maker m_maker;
  bool m_closed = false;
  std::array<BYTE, kCount> m_titleFixed{};
};
