// HxArray<T>: the array class of the whole engine, a contiguous array with the
// class library's array interface (GetSize, SetSize, Add, ElementAt, RemoveAt,
// Copy, ...) plus bounds and averages of point arrays, rotation, reversal,
// sorting and set operations. Element access outside the array throws
// std::out_of_range.
#pragma once

#include "util/HxRecords.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

// Point conversions of HxArray::CopyTo.
inline void HxConvertPoint(const _FPOINT& in, _LPOINT& out) { HxRoundPoint(out, in); }
inline void HxConvertPoint(const _FPOINT& in, _FPOINT2D& out) { out = _FPOINT2D(in.x, in.y); }
// z of the target is left as it was.
inline void HxConvertPoint(const _FPOINT2D& in, _FPOINT& out) {
  out.x = in.x;
  out.y = in.y;
}
inline void HxConvertPoint(const _LPOINT& in, _FPOINT& out) { out = _FPOINT(in.x, in.y, in.z); }

template <class T>
class HxArray {
public:
  using INDEX = int64_t;

  HxArray() = default;
  virtual ~HxArray() = default;
  HxArray(const HxArray&) = default;
  HxArray& operator=(const HxArray&) = default;
  HxArray(HxArray&&) noexcept = default;
  HxArray& operator=(HxArray&&) noexcept = default;

  // ---- the class library's array interface ----
  INDEX GetSize() const { return static_cast<INDEX>(m_data.size()); }
  INDEX GetCount() const { return GetSize(); }
  INDEX GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return m_data.empty(); }
  T* GetData() { return m_data.data(); }
  const T* GetData() const { return m_data.data(); }

  // Keeps the first min(old, n) elements; new elements are value-initialised
  // (zero records). A growBy of 0 or more replaces the growth step.
  void SetSize(INDEX n, INDEX growBy = -1) {
    if (n < 0) throw std::out_of_range("HxArray::SetSize");
    if (growBy >= 0) m_growBy = growBy;
    Reserve(n);
    m_data.resize(static_cast<size_t>(n));
  }
  INDEX Add(const T& e) {
    if (GetSize() + 1 > static_cast<INDEX>(m_data.capacity()) && !m_data.empty() && &e >= m_data.data() &&
        &e < m_data.data() + m_data.size()) {
      // e lives in this array and growing moves it: add a copy.
      T copy = e;
      Reserve(GetSize() + 1);
      m_data.push_back(std::move(copy));
    } else {
      Reserve(GetSize() + 1);
      m_data.push_back(e);
    }
    return GetSize() - 1;
  }
  INDEX Append(const HxArray& src) {
    INDEX old = GetSize();
    if (&src == this) {
      std::vector<T> copy = m_data;
      m_data.insert(m_data.end(), copy.begin(), copy.end());
    } else {
      Reserve(old + src.GetSize());
      m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    }
    return old;
  }
  void SetAt(INDEX i, const T& e) { ElementAt(i) = e; }
  void SetAtGrow(INDEX i, const T& e) {
    if (i < 0) throw std::out_of_range("HxArray::SetAtGrow");
    if (i >= GetSize()) SetSize(i + 1);
    m_data[static_cast<size_t>(i)] = e;
  }
  T& ElementAt(INDEX i) {
    Check(i);
    return m_data[static_cast<size_t>(i)];
  }
  const T& ElementAt(INDEX i) const {
    Check(i);
    return m_data[static_cast<size_t>(i)];
  }
  const T& GetAt(INDEX i) const { return ElementAt(i); }
  T& operator[](INDEX i) { return ElementAt(i); }
  const T& operator[](INDEX i) const { return ElementAt(i); }
  void InsertAt(INDEX i, const T& e, INDEX count = 1) {
    if (i < 0 || count < 0) throw std::out_of_range("HxArray::InsertAt");
    if (i > GetSize()) SetSize(i);
    T copy = e;
    Reserve(GetSize() + count);
    m_data.insert(m_data.begin() + i, static_cast<size_t>(count), copy);
  }
  void RemoveAt(INDEX i, INDEX count = 1) {
    if (i < 0 || count < 0 || i + count > GetSize()) throw std::out_of_range("HxArray::RemoveAt");
    m_data.erase(m_data.begin() + i, m_data.begin() + i + count);
  }
  void RemoveAll() {
    m_data.clear();
    m_data.shrink_to_fit();
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void Copy(const HxArray& src) {
    if (&src != this) m_data = src.m_data;
  }

  // ---- value operations ----

  // Lowers each coordinate of minValue and raises each of maxValue
  // independently; an empty array leaves both as they came in.
  void GetBounds(T& minValue, T& maxValue) const {
    if (m_data.empty()) return;
    minValue = maxValue = m_data[0];
    for (size_t i = 1; i < m_data.size(); ++i) {
      const T& e = m_data[i];
      if constexpr (std::is_arithmetic_v<T>) {
        if (e < minValue) minValue = e;
        if (e > maxValue) maxValue = e;
      } else {
        Widen(minValue.x, maxValue.x, e.x);
        Widen(minValue.y, maxValue.y, e.y);
        if constexpr (requires { e.z; }) Widen(minValue.z, maxValue.z, e.z);
      }
    }
  }

  // Adds every element into io, then divides by the count; io is not cleared
  // first. Nothing happens for an empty array.
  void GetAverage(T& io) const {
    if (m_data.empty()) return;
    double n = static_cast<double>(m_data.size());
    for (const T& e : m_data) {
      io.x += e.x;
      io.y += e.y;
      if constexpr (requires { io.z; }) io.z += e.z;
    }
    io.x /= n;
    io.y /= n;
    if constexpr (requires { io.z; }) io.z /= n;
  }

  // out resized to this size, each element converted (HxConvertPoint).
  template <class U>
  void CopyTo(HxArray<U>& out) const {
    out.SetSize(GetSize());
    U* dst = out.GetData();
    for (size_t i = 0; i < m_data.size(); ++i) HxConvertPoint(m_data[i], dst[i]);
  }

  // The first element moves to the end; an empty array throws.
  void RotateLeft() {
    T first = ElementAt(0);
    std::rotate(m_data.begin(), m_data.begin() + 1, m_data.end());
    m_data.back() = first;
  }
  // The last element moves to the front; an empty array throws.
  void RotateRight() {
    T last = ElementAt(GetSize() - 1);
    std::rotate(m_data.rbegin(), m_data.rbegin() + 1, m_data.rend());
    m_data.front() = last;
  }
  void Reverse() { std::reverse(m_data.begin(), m_data.end()); }

  // Ascending. NaNs, which order against nothing, are put after every number
  // (a comparison that calls them equal to everything is no ordering to sort by).
  void Sort() {
    auto end = m_data.end();
    if constexpr (std::is_floating_point_v<T>)
      end = std::stable_partition(m_data.begin(), m_data.end(), [](T v) { return v == v; });
    std::sort(m_data.begin(), end, [](const T& a, const T& b) { return a < b; });
  }

  // ---- set operations (the result replaces this array) ----

  // Elements of this that occur in other; order and duplicates kept.
  void Intersect(const HxArray& other) {
    std::erase_if(m_data, [&other](const T& e) { return !other.Contains(e); });
  }
  // This, then every element of other not among the elements this held at the
  // start, in other's order (duplicates within other all appended).
  void Union(const HxArray& other) {
    HxArray start = *this;
    for (const T& e : other.m_data)
      if (!start.Contains(e)) Add(e);
  }
  // Elements of this that do not occur in other; order and duplicates kept.
  void Subtract(const HxArray& other) {
    std::erase_if(m_data, [&other](const T& e) { return other.Contains(e); });
  }
  // Elements of this not in other, then elements of other not in this.
  void Xor(const HxArray& other) {
    HxArray out;
    for (const T& e : m_data)
      if (!other.Contains(e)) out.Add(e);
    for (const T& e : other.m_data)
      if (!Contains(e)) out.Add(e);
    Copy(out);
  }
  // Each distinct value in both, once.
  void IntersectSet(const HxArray& other) {
    Distinct mine(*this), theirs(other);
    HxArray out;
    for (const T& e : mine.values)
      if (theirs.Has(e)) out.Add(e);
    Copy(out);
  }
  // Each distinct value of either array, once.
  void UnionSet(const HxArray& other) {
    Distinct all(*this);
    all.AddAll(other);
    m_data = std::move(all.values);
  }
  // Each distinct value of this that is not in other, once.
  void SubtractSet(const HxArray& other) {
    Distinct mine(*this), theirs(other);
    HxArray out;
    for (const T& e : mine.values)
      if (!theirs.Has(e)) out.Add(e);
    Copy(out);
  }
  // Distinct values of this not in other, then distinct values of other not in this.
  void XorSet(const HxArray& other) {
    Distinct mine(*this), theirs(other);
    HxArray out;
    for (const T& e : mine.values)
      if (!theirs.Has(e)) out.Add(e);
    for (const T& e : theirs.values)
      if (!mine.Has(e)) out.Add(e);
    Copy(out);
  }
  // Each distinct value once, sorted ascending.
  void Unique() {
    Distinct all(*this);
    m_data = std::move(all.values);
    Sort();
  }

protected:
  // The values of an array, each once, in order of first occurrence. Values
  // that equal nothing (NaN) are all kept, as a hash map keyed by them would.
  struct Distinct {
    std::unordered_map<T, int> seen;
    std::vector<T> values;
    explicit Distinct(const HxArray& a) { AddAll(a); }
    void AddAll(const HxArray& a) {
      for (const T& e : a.m_data)
        if (seen.emplace(e, 1).second) values.push_back(e);
    }
    bool Has(const T& e) const { return seen.find(e) != seen.end(); }
  };

  bool Contains(const T& e) const { return std::find(m_data.begin(), m_data.end(), e) != m_data.end(); }

  std::vector<T> m_data;

private:
  template <class V>
  static void Widen(V& lo, V& hi, const V& v) {
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  void Check(INDEX i) const {
    if (i < 0 || i >= GetSize()) throw std::out_of_range("HxArray index");
  }
  // Growth: the given step or one eighth of the size (at least 4), whichever
  // is larger, so that long runs of Add stay linear.
  void Reserve(INDEX n) {
    if (n <= static_cast<INDEX>(m_data.capacity())) return;
    INDEX cap = static_cast<INDEX>(m_data.capacity());
    INDEX step = std::max<INDEX>(m_growBy, std::max<INDEX>(GetSize() / 8, 4));
    m_data.reserve(static_cast<size_t>(std::max(n, cap + step)));
  }

  INDEX m_growBy = 0;
};

// The class library's string array: UTF-16 strings.
using CStringArray = HxArray<std::u16string>;
