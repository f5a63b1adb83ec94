/*
 * Hands out reference-counted factories, each tied to one program identifier, that make a new
 * dispatch object per CreateInstance call. The caller owns the factory's first reference and ends
 * it through Release, which deletes the factory. Locking is passed on to the callback given at
 * creation.
 */
#include "platform/com/OleClassFactory.h"

#include <atomic>
#include <string_view>

#include "platform/win/WinAsciiCase.h"

const char16_t kIidIUnknown[] = u"{00000000-0000-0000-C000-000000000046}";
const char16_t kIidIDispatch[] = u"{00020400-0000-0000-C000-000000000046}";
const char16_t kIidIClassFactory[] = u"{00000001-0000-0000-C000-000000000046}";

// Identifiers are hexadecimal digits, braces and hyphens: ASCII letters fold.
bool OleSameId(const char16_t* a, const char16_t* b) {
  // A null identifier matches nothing, not even another null, so CreateInstance answers
  // E_NOINTERFACE for a null iid.
  return a && b && WinAsciiEqualsNoCase(std::u16string_view(a), std::u16string_view(b));
}

namespace {

class DispatchClassFactory : public IClassFactory {
public:
  DispatchClassFactory(const std::u16string& progId, void (*lockServer)(bool))
      : m_progId(progId), m_lockServer(lockServer) {}

  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    // The count is copied first, since m_refs is gone after the delete.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  HRESULT CreateInstance(IUnknown* outer, const char16_t* iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!OleSameId(iid, kIidIUnknown) && !OleSameId(iid, kIidIDispatch)) return E_NOINTERFACE;
    HRESULT hr = S_OK;
    IDispatch* made = CreateDispatchObject(m_progId, &hr);
    // A null object with a success code still has to fail, hence E_FAIL.
    if (!made) return FAILED(hr) ? hr : E_FAIL;
    *object = made;
    return S_OK;
  }

  HRESULT LockServer(BOOL lock) override {
    // Without a callback the lock is accepted and does nothing.
    if (m_lockServer) m_lockServer(lock != FALSE);
    return S_OK;
  }

private:
  ~DispatchClassFactory() override = default;
  const std::u16string m_progId;
  void (*const m_lockServer)(bool);
  std::atomic<ULONG> m_refs{1};
};

}  // namespace

IClassFactory* NewDispatchClassFactory(const std::u16string& progId, void (*lockServer)(bool lock)) {
  return new DispatchClassFactory(progId, lockServer);
}
