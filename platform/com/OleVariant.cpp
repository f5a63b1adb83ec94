/*
 * Manages the lifetime of VARIANT values and of the SAFEARRAY blocks they can own. An array is one
 * malloc block (descriptor, bounds, padding, elements), so pvData points into it and a single free
 * releases it all. Creation stores the caller's bounds in reverse and the bound getters reverse
 * the index back. SafeArrayDestroy refuses while the lock count raised by SafeArrayAccessData has
 * not been brought back to 0 by SafeArrayUnaccessData.
 */
#include "platform/com/OleVariant.h"

#include "platform/com/OleDispatch.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
// Largest array these functions make (bytes of elements).
constexpr uint64_t kMaxArrayBytes = 1ull << 31;

// 0 marks a type that can't be an array element; SafeArrayCreate turns it into null.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_DECIMAL: return sizeof(DECIMAL);
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

}  // namespace

// Overwrites the fields without releasing anything, so a variant that owns an array or a reference
// goes through VariantClear instead.
void VariantInit(VARIANT* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->llVal = 0;
  v->decVal = DECIMAL{};
  v->bstrVal.clear();
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if ((v->vt & VT_ARRAY) && !(v->vt & VT_BYREF) && v->parray) SafeArrayDestroy(v->parray);
  if (v->vt == VT_DISPATCH && v->pdispVal) v->pdispVal->Release();
  if (v->vt == VT_UNKNOWN && v->punkVal) v->punkVal->Release();
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  VARIANT copy = *src;
  if ((src->vt & VT_ARRAY) && !(src->vt & VT_BYREF) && src->parray) {
    const SAFEARRAY* from = src->parray;
    const size_t head = offsetof(SAFEARRAY, rgsabound) + from->cDims * sizeof(SAFEARRAYBOUND);
    const size_t dataAt = (head + 15) / 16 * 16;
    uint64_t count = 1;
    for (USHORT i = 0; i < from->cDims; ++i) count *= from->rgsabound[i].cElements;
    const size_t bytes = dataAt + count * from->cbElements + 1;
    auto* block = static_cast<BYTE*>(std::malloc(bytes));
    // `dest` is still untouched here, so a failed copy leaves its old value in place.
    if (!block) return E_OUTOFMEMORY;
    std::memcpy(block, from, head);
    std::memcpy(block + dataAt, from->pvData, count * from->cbElements);
    copy.parray = reinterpret_cast<SAFEARRAY*>(block);
    // The copied descriptor still has the source's element pointer and lock count. The copy must
    // point at its own elements, and nobody has locked it yet.
    copy.parray->pvData = block + dataAt;
    copy.parray->cLocks = 0;
  }
  // Taken before `dest` is cleared: if `dest` holds the last reference to the same object,
  // clearing first would delete it.
  if (src->vt == VT_DISPATCH && src->pdispVal) src->pdispVal->AddRef();
  if (src->vt == VT_UNKNOWN && src->punkVal) src->punkVal->AddRef();
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds) {
  const ULONG size = ElementSize(vt);
  // Arrays of strings and variants would need their members managed: not made here.
  if (!bounds || cDims == 0 || cDims > 64 || size == 0 || vt == VT_BSTR || vt == VT_VARIANT) return nullptr;
  uint64_t count = 1;
  for (UINT i = 0; i < cDims; ++i) {
    count *= bounds[i].cElements;
    // Checked after each factor: `count` stays at most 2^31 / size, so the product with the next
    // 32-bit cElements is at most 2^63 and can't wrap.
    if (count * size > kMaxArrayBytes) return nullptr;
  }
  const size_t head = offsetof(SAFEARRAY, rgsabound) + cDims * sizeof(SAFEARRAYBOUND);
  // Rounds up to a multiple of 16: a head of 40 bytes puts the elements at 48, and one of 48
  // leaves them at 48.
  const size_t dataAt = (head + 15) / 16 * 16;
  // The extra byte keeps pvData inside the block even when a dimension has 0 elements.
  auto* block = static_cast<BYTE*>(std::calloc(dataAt + count * size + 1, 1));
  if (!block) return nullptr;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block);
  psa->cDims = static_cast<USHORT>(cDims);
  psa->cbElements = size;
  psa->pvData = block + dataAt;
  // Bounds given as 2 rows, 3 columns are stored as 3, 2; dimension 1 is then read back from
  // rgsabound[2 - 1], the 2 rows.
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[i] = bounds[cDims - 1 - i];
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  std::free(psa);
  return S_OK;
}

UINT SafeArrayGetDim(const SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
UINT SafeArrayGetElemsize(const SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  // The sum below runs in 64 bits, so a negative lower bound isn't turned unsigned: -5 with 3
  // elements gives -3. An empty dimension answers one less than its lower bound.
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  ++psa->cLocks;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}
