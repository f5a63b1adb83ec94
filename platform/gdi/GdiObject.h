// The base of every drawing object (pens, brushes, fonts, bitmaps, regions,
// palettes) and the object calls that work on any of them.
#pragma once

#include <atomic>

#include "platform/gdi/GdiTypes.h"

class GdiObject {
 public:
  explicit GdiObject(DWORD nType) : m_nType(nType) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  DWORD GetType() const { return m_nType; }
  bool IsStock() const { return m_bStock; }
  void MarkStock() { m_bStock = true; }

  // A device context (or a saved state of one) holds the object while it is
  // selected. Deleting a held object frees it when the last holder lets go.
  void Hold();
  void Release();
  void RequestDelete();

 protected:
  void SetType(DWORD nType) { m_nType = nType; }

 private:
  DWORD m_nType;
  bool m_bStock = false;
  std::atomic<int> m_nHolds{0};
  std::atomic<bool> m_bDeletePending{false};
};

// Keeps an object held for as long as it is referenced.
template <class T>
class GdiHold {
 public:
  GdiHold() = default;
  explicit GdiHold(T* p) : m_p(p) { if (m_p) m_p->Hold(); }
  GdiHold(const GdiHold& o) : GdiHold(o.m_p) {}
  GdiHold& operator=(const GdiHold& o) {
    if (this != &o) { GdiHold tmp(o); std::swap(m_p, tmp.m_p); }
    return *this;
  }
  ~GdiHold() { if (m_p) m_p->Release(); }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }

 private:
  T* m_p = nullptr;
};

BOOL DeleteObject(HGDIOBJ h);
HGDIOBJ GetStockObject(int i);
DWORD GetObjectType(HGDIOBJ h);
// Copies the object's description (LOGPEN/EXTLOGPEN, LOGBRUSH, LOGFONTW,
// BITMAP/DIBSECTION, palette entry count) and returns the bytes written, or
// the bytes needed when pv is null; 0 on failure.
int GetObjectW(HGDIOBJ h, int cb, void* pv);
inline int GetObject(HGDIOBJ h, int cb, void* pv) { return GetObjectW(h, cb, pv); }
