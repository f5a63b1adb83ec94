// The undo and redo stacks of a drawing layer: named steps of index actions
// that hold elements in their byte form. Applying the top step replays its
// actions last first through the layer's insert, replace and delete, and
// records the inverse actions as one step on the opposite stack. Each layer
// owns its own pair, so two pages editing two layers never mix their steps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

template <class Layer>
class ShapeUndoStack {
public:
  enum : int32_t { kModify = 1, kAdded = 101, kDeleted = 102 };

  // `destroy(i)` takes element i out of the layer and deletes it.
  ShapeUndoStack(Layer& owner, std::function<void(int)> destroy) : m_owner(owner), m_destroy(std::move(destroy)) {}
  ShapeUndoStack(const ShapeUndoStack&) = delete;
  ShapeUndoStack& operator=(const ShapeUndoStack&) = delete;

  void SetOther(ShapeUndoStack* other) { m_other = other; }

  int BeginStep(const char16_t* name) {
    m_steps.push_back(Step{name ? std::u16string(name) : std::u16string(), m_actions.size()});
    return static_cast<int>(m_steps.size());
  }
  int RecordModify(int i) { return Record(i, kModify, true); }
  int RecordDelete(int i) { return Record(i, kDeleted, true); }
  int RecordAdd(int i) { return Record(i, kAdded, false); }

  // 0 without a step; else the number of steps, the top one's name in `name`.
  int GetTopStep(std::u16string* name) const {
    if (m_steps.empty()) return 0;
    if (name) *name = m_steps.back().name;
    return static_cast<int>(m_steps.size());
  }

  // Undoes the top step; the number of actions applied (0 without a step).
  int Apply() {
    if (m_steps.empty()) return 0;
    const Step step = m_steps.back();
    m_steps.pop_back();
    if (m_other) m_other->BeginStep(step.name.c_str());
    int applied = 0;
    while (m_actions.size() > step.first) {
      Action a = std::move(m_actions.back());
      m_actions.pop_back();
      ++applied;
      if (a.code == kAdded) {
        if (!m_owner.GetElement(a.index)) continue;
        if (m_other) m_other->RecordDelete(a.index);
        m_destroy(a.index);
        continue;
      }
      auto element = Layer::ElementFromBytes(a.bytes);
      if (!element) continue;
      if (a.code == kDeleted) {
        if (m_other) m_other->RecordAdd(a.index);
        m_owner.InsertElement(a.index, element);
      } else {
        if (!m_owner.GetElement(a.index)) continue;
        if (m_other) m_other->RecordModify(a.index);
        m_owner.ReplaceElement(a.index, element);
      }
    }
    return applied;
  }

  void Clear() {
    m_steps.clear();
    m_actions.clear();
  }

private:
  struct Step {
    std::u16string name;
    size_t first = 0;
  };
  struct Action {
    int32_t index = 0;
    int32_t code = 0;
    std::vector<uint8_t> bytes;
  };

  // A change or removal of an element the layer does not hold records
  // nothing: the count of actions stays.
  int Record(int i, int32_t code, bool withBytes) {
    Action a{i, code, {}};
    if (withBytes) {
      auto* e = m_owner.GetElement(i);
      if (!e) return static_cast<int>(m_actions.size());
      e->Serialize(a.bytes);
    }
    m_actions.push_back(std::move(a));
    return static_cast<int>(m_actions.size());
  }

  Layer& m_owner;
  std::function<void(int)> m_destroy;
  ShapeUndoStack* m_other = nullptr;
  std::vector<Step> m_steps;
  std::vector<Action> m_actions;
};
