// Roads the mail module carries that no member calls: a holder of an
// automation array, and a search of files whose names match a regular
// expression. Kept small and whole so that a later caller finds them sound.
#pragma once

#include <string>
#include <vector>

#include "platform/com/OleVariant.h"

// Owns (or borrows, when attached by reference) one SAFEARRAY of plain
// elements: numbers, booleans, dates and currency. Element access by one
// index works on vectors; every failure is an HRESULT, never a write past
// the array.
class AutoSafeArray {
public:
  AutoSafeArray() = default;
  ~AutoSafeArray() { Destroy(); }
  AutoSafeArray(const AutoSafeArray&) = delete;
  AutoSafeArray& operator=(const AutoSafeArray&) = delete;

  HRESULT CreateVector(VARTYPE vt, LONG lowerBound, ULONG count);
  HRESULT Create(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
  HRESULT Destroy();
  // Takes an array of `vt` (owned from now on), or borrows the array of a
  // VARIANT that holds one by reference.
  HRESULT Attach(SAFEARRAY* array, VARTYPE vt);
  HRESULT AttachVariant(const VARIANT& value);
  SAFEARRAY* Detach();
  UINT GetDim() const { return m_pArray ? SafeArrayGetDim(m_pArray) : 0; }
  HRESULT AccessData(void** data);
  HRESULT UnaccessData();
  HRESULT Lock();
  HRESULT Unlock();
  HRESULT PutElement(LONG index, const void* value);
  HRESULT GetElement(LONG index, void* value) const;
  // A VARIANT of VT_ARRAY | the element type holding a copy of the array.
  HRESULT ToVariant(VARIANT* out) const;

private:
  void* ElementAt(LONG index) const;
  SAFEARRAY* m_pArray = nullptr;
  VARTYPE m_vt = VT_EMPTY;
  bool m_owned = false;
};

// Appends the full paths of the files under `folder` (its sub-folders too)
// whose names relative to it ("sub\name.ext") the pattern matches as a
// whole, each folder's names sorted; the number found in `folder` itself.
int FindFilesByPattern(const std::u16string& folder, const std::u16string& pattern, std::vector<std::u16string>& out);
