// The 1-based lookups both drawing layers answer over their owned element
// lists (status 1 marks a live element), and the way both write their KML
// into a project stream.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class CFile;

template <class E>
E* ShapeElementAt(const std::vector<std::unique_ptr<E>>& list, int i) {
  if (i < 1 || i > static_cast<int>(list.size())) return nullptr;
  return list[static_cast<size_t>(i - 1)].get();
}

template <class E>
E* ShapeLiveElementAt(const std::vector<std::unique_ptr<E>>& list, int i) {
  E* e = ShapeElementAt(list, i);
  return e && e->m_nStatus == 1 ? e : nullptr;
}

template <class E>
int ShapeCountLive(const std::vector<std::unique_ptr<E>>& list, bool anyOne) {
  int n = 0;
  for (const auto& e : list)
    if (e->m_nStatus == 1 && (++n, anyOne)) return 1;
  return n;
}

// What `writeKml` writes, made in memory and copied to the target at its
// position; 1 when written.
int ShapeWriteMember(CFile* target, const std::function<int(CFile*)>& writeKml);
