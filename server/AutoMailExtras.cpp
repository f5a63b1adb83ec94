// The automation array holder and the file search by pattern.
#include "server/AutoMailExtras.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "util/HxOsPath.h"
#include "util/HxRegExpression.h"
#include "util/HxWideText.h"

namespace {

// The element types whose values are plain bytes.
bool IsPlainType(VARTYPE vt) {
  switch (vt) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BOOL: case VT_I1:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: case VT_ERROR:
      return true;
    default:
      return false;
  }
}

}  // namespace

HRESULT AutoSafeArray::CreateVector(VARTYPE vt, LONG lowerBound, ULONG count) {
  SAFEARRAYBOUND bound{count, lowerBound};
  return Create(vt, 1, &bound);
}

HRESULT AutoSafeArray::Create(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  if (!IsPlainType(vt) || dims == 0 || !bounds) return E_INVALIDARG;
  SAFEARRAY* array = SafeArrayCreate(vt, dims, bounds);
  if (!array) return E_OUTOFMEMORY;
  Destroy();
  m_pArray = array;
  m_vt = vt;
  m_owned = true;
  return S_OK;
}

HRESULT AutoSafeArray::Destroy() {
  if (!m_pArray) return S_OK;
  if (m_pArray->cLocks) return E_UNEXPECTED;  // DISP_E_ARRAYISLOCKED
  const HRESULT hr = m_owned ? SafeArrayDestroy(m_pArray) : S_OK;
  m_pArray = nullptr;
  m_vt = VT_EMPTY;
  m_owned = false;
  return hr;
}

HRESULT AutoSafeArray::Attach(SAFEARRAY* array, VARTYPE vt) {
  if (!array || !IsPlainType(vt) || SafeArrayGetElemsize(array) == 0) return E_INVALIDARG;
  Destroy();
  m_pArray = array;
  m_vt = vt;
  m_owned = true;
  return S_OK;
}

HRESULT AutoSafeArray::AttachVariant(const VARIANT& value) {
  if (!(value.vt & VT_ARRAY) || !(value.vt & VT_BYREF) || !value.byref) return E_INVALIDARG;
  SAFEARRAY* array = *static_cast<SAFEARRAY**>(value.byref);
  const VARTYPE vt = static_cast<VARTYPE>(value.vt & VT_TYPEMASK);
  if (!array || !IsPlainType(vt)) return E_INVALIDARG;
  Destroy();
  m_pArray = array;
  m_vt = vt;
  m_owned = false;  // the variant's owner keeps it
  return S_OK;
}

SAFEARRAY* AutoSafeArray::Detach() {
  SAFEARRAY* array = m_pArray;
  m_pArray = nullptr;
  m_vt = VT_EMPTY;
  m_owned = false;
  return array;
}

HRESULT AutoSafeArray::AccessData(void** data) {
  if (!m_pArray || !data) return E_INVALIDARG;
  return SafeArrayAccessData(m_pArray, data);
}

HRESULT AutoSafeArray::UnaccessData() { return m_pArray ? SafeArrayUnaccessData(m_pArray) : E_INVALIDARG; }

HRESULT AutoSafeArray::Lock() {
  if (!m_pArray || m_pArray->cLocks == 0xFFFFFFFFu) return E_UNEXPECTED;
  ++m_pArray->cLocks;
  return S_OK;
}

HRESULT AutoSafeArray::Unlock() {
  if (!m_pArray || m_pArray->cLocks == 0) return E_UNEXPECTED;
  --m_pArray->cLocks;
  return S_OK;
}

void* AutoSafeArray::ElementAt(LONG index) const {
  if (!m_pArray || SafeArrayGetDim(m_pArray) != 1) return nullptr;
  const SAFEARRAYBOUND& b = m_pArray->rgsabound[0];
  const int64_t at = static_cast<int64_t>(index) - b.lLbound;
  if (at < 0 || at >= static_cast<int64_t>(b.cElements)) return nullptr;
  return static_cast<char*>(m_pArray->pvData) + at * SafeArrayGetElemsize(m_pArray);
}

HRESULT AutoSafeArray::PutElement(LONG index, const void* value) {
  void* slot = ElementAt(index);
  if (!slot || !value) return E_INVALIDARG;  // DISP_E_BADINDEX
  std::memcpy(slot, value, SafeArrayGetElemsize(m_pArray));
  return S_OK;
}

HRESULT AutoSafeArray::GetElement(LONG index, void* value) const {
  const void* slot = ElementAt(index);
  if (!slot || !value) return E_INVALIDARG;
  std::memcpy(value, slot, SafeArrayGetElemsize(m_pArray));
  return S_OK;
}

HRESULT AutoSafeArray::ToVariant(VARIANT* out) const {
  if (!m_pArray || !out) return E_INVALIDARG;
  VARIANT borrowed;
  borrowed.vt = static_cast<VARTYPE>(VT_ARRAY | m_vt);
  borrowed.parray = m_pArray;
  const HRESULT hr = VariantCopy(out, &borrowed);
  borrowed.vt = VT_EMPTY;  // the holder keeps its own array
  return hr;
}

namespace {

int SearchFolder(const std::filesystem::path& start, const std::filesystem::path& folder, HxRegExpression& regex,
                 std::vector<std::u16string>& out) {
  std::error_code ec;
  std::vector<std::filesystem::path> files, folders;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec)) continue;  // no loops through links
    if (it->is_directory(ec)) folders.push_back(it->path());
    else if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  int found = 0;
  for (const auto& file : files) {
    std::u16string relative = HxU16FromUtf8(std::filesystem::relative(file, start, ec).string());
    std::replace(relative.begin(), relative.end(), u'/', u'\\');
    if (!ec && regex.Match(relative, 2)) {
      out.push_back(HxU16FromUtf8(file.string()));
      ++found;
    }
  }
  for (const auto& sub : folders) SearchFolder(start, sub, regex, out);
  return found;
}

}  // namespace

int FindFilesByPattern(const std::u16string& folder, const std::u16string& pattern, std::vector<std::u16string>& out) {
  HxRegExpression regex;
  if (!regex.SetPattern(pattern)) return 0;
  const std::filesystem::path start = HxOsPath(folder);
  return SearchFolder(start, start, regex, out);
}
