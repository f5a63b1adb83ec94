// The names of the render sets a layer's elements are drawn with, by table
// index (node, arc, polygon, point, mesh cell). A layer that names none holds
// none: the names are made by the first write.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

class LayerRenderNames {
public:
  static constexpr size_t kCount = 5;

  LayerRenderNames() = default;
  LayerRenderNames(const LayerRenderNames& other) { *this = other; }
  LayerRenderNames& operator=(const LayerRenderNames& other) {
    if (this != &other) m_names = other.m_names ? std::make_unique<Names>(*other.m_names) : nullptr;
    return *this;
  }

  // The name at the index; empty when none was given.
  const std::u16string& operator[](size_t index) const { return m_names ? (*m_names)[index] : Empty(); }
  // The name to write into.
  std::u16string& Edit(size_t index) {
    if (!m_names) m_names = std::make_unique<Names>();
    return (*m_names)[index];
  }

  // Stores the name; an empty one where none was given makes nothing.
  void Set(size_t index, std::u16string name) {
    if (name.empty() && !m_names) return;
    Edit(index) = std::move(name);
  }

private:
  using Names = std::array<std::u16string, kCount>;
  static const std::u16string& Empty() {
    static const std::u16string empty;
    return empty;
  }
  std::unique_ptr<Names> m_names;
};
