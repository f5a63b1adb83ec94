/*
 * Answers requests for optional Windows functions from tables built into the program instead of
 * loaded libraries. Load stores a pointer to a table entry as the handle of each known library and
 * null for the rest. Each wrapper looks its function up by name through such a handle and calls
 * it, or gives a fixed answer when there is none. The tables hold GetTickCount64 and the decimal
 * functions, so the window, input, security and similar wrappers end in their fallbacks. The CPU
 * time functions share baselines kept in the object: HxCpuTimesBaseline sets them, HxCpuTimesSince
 * subtracts them.
 */
#include "util/HxOptionalApi.h"

#include <atomic>
#include <cstring>

#include "platform/win/WinTime.h"

namespace {

// ---- the libraries this system provides ------------------------------------------

struct Export {
  const char* name;
  // Stored without its real signature; it has to be cast back to exactly that type before it is
  // called.
  HxProc fn;
};

// A library handle in this code is a pointer to one of these, passed around as const void*.
struct Module {
  const char16_t* fileName;
  const Export* exports;
  size_t count;
};

template <class F>
HxProc AsProc(F* f) {
  // A function pointer may be cast to another function pointer type and back, but a call through
  // the wrong type is undefined. The type named at a lookup must therefore match the function in
  // the table.
  return reinterpret_cast<HxProc>(f);
}

// The only kernel function on offer; other names asked of this library, such as GetSystemTimes,
// find nothing.
const Export kKernelExports[] = {
  {"GetTickCount64", AsProc(&GetTickCount64)},
};

// The names are compared letter by letter at lookup, so a spelling that differs in case makes the
// function count as missing.
const Export kOleAutExports[] = {
  {"VarDecFromUI1", AsProc(&VarDecFromUI1)},   {"VarDecFromI2", AsProc(&VarDecFromI2)},
  {"VarDecFromI4", AsProc(&VarDecFromI4)},     {"VarDecFromI8", AsProc(&VarDecFromI8)},
  {"VarDecFromR4", AsProc(&VarDecFromR4)},     {"VarDecFromR8", AsProc(&VarDecFromR8)},
  {"VarDecFromDate", AsProc(&VarDecFromDate)}, {"VarDecFromCy", AsProc(&VarDecFromCy)},
  {"VarDecFromStr", AsProc(&VarDecFromStr)},   {"VarDecFromDisp", AsProc(&VarDecFromDisp)},
  {"VarDecFromBool", AsProc(&VarDecFromBool)}, {"VarDecFromI1", AsProc(&VarDecFromI1)},
  {"VarDecFromUI2", AsProc(&VarDecFromUI2)},   {"VarDecFromUI4", AsProc(&VarDecFromUI4)},
  {"VarDecFromUI8", AsProc(&VarDecFromUI8)},   {"VarI4FromDec", AsProc(&VarI4FromDec)},
  {"VarR8FromDec", AsProc(&VarR8FromDec)},     {"VarI8FromDec", AsProc(&VarI8FromDec)},
  {"VarBstrFromDec", AsProc(&VarBstrFromDec)}, {"VarDecAdd", AsProc(&VarDecAdd)},
  {"VarDecDiv", AsProc(&VarDecDiv)},           {"VarDecMul", AsProc(&VarDecMul)},
  {"VarDecSub", AsProc(&VarDecSub)},           {"VarDecAbs", AsProc(&VarDecAbs)},
  {"VarDecFix", AsProc(&VarDecFix)},           {"VarDecInt", AsProc(&VarDecInt)},
  {"VarDecRound", AsProc(&VarDecRound)},       {"VarDecCmp", AsProc(&VarDecCmp)},
  {"VarDecCmpR8", AsProc(&VarDecCmpR8)},       {"VarDecNeg", AsProc(&VarDecNeg)},
};

// The handles point into this array. It lives as long as the program, so they never need to be
// released. A further library needs its export table and a row here.
const Module kModules[] = {
  {u"Kernel32.dll", kKernelExports, std::size(kKernelExports)},
  {u"Oleaut32.dll", kOleAutExports, std::size(kOleAutExports)},
};

// LoadLibraryW: the library of exactly that name, or null.
const void* LoadModule(const char16_t* fileName) {
  for (const Module& m : kModules) {
    // The comparison is exact, also in case: "kernel32.dll" would not find "Kernel32.dll".
    if (std::u16string_view(m.fileName) == fileName) return &m;
  }
  return nullptr;
}

// Calls the named function of a library, or answers the fallback.
template <class F, class R, class... A>
R CallOr(const void* module, const char* name, R fallback, A... args) {
  // F is a plain function type such as BOOL(void*). The fallback is worked out by the caller
  // before the lookup, whether it is needed or not. Where it is 0, the caller cannot tell a
  // missing function from one that returned 0.
  F* fn = HxOptionalApi::Find<F>(module, name);
  return fn ? fn(args...) : fallback;
}

}  // namespace

// ---- the object -------------------------------------------------------------------

HxOptionalApi& HxOptionalApi::Instance() {
  // Loaded once, on the first call from any thread.
  static HxOptionalApi* const api = [] {
    // Load runs inside the initializer of api, so a second thread that arrives early waits until
    // the handles are filled and never sees a half-loaded object.
    static HxOptionalApi instance;
    instance.Load();
    return &instance;
  }();
  return *api;
}

// Of these eight handles only m_hKernel and m_hOleAut become non-null; the other six names have no
// row in kModules.
void HxOptionalApi::Load() {
  m_hKernel = LoadModule(u"Kernel32.dll");
  m_hUser = LoadModule(u"user32.dll");
  m_hAdvapi = LoadModule(u"advapi32.dll");
  m_hImm = LoadModule(u"Imm32.dll");
  m_hShell = LoadModule(u"shell32.dll");
  m_hDwm = LoadModule(u"dwmapi.dll");
  m_hOleAut = LoadModule(u"Oleaut32.dll");
  m_hSecur = LoadModule(u"Secur32.dll");
  LoadDecimalTable();
}

// module must be null or a pointer that LoadModule returned, because the cast below cannot check
// it. A null handle or name gives null, which is how lookups in an absent library fail quietly.
HxProc HxOptionalApi::FindProc(const void* module, const char* name) {
  if (!module || !name) return nullptr;
  const Module* m = static_cast<const Module*>(module);
  for (size_t i = 0; i < m->count; ++i) {
    if (std::strcmp(m->exports[i].name, name) == 0) return m->exports[i].fn;
  }
  return nullptr;
}

// ---- single functions ---------------------------------------------------------------

BOOL HxSetProcessDPIAware(HxOptionalApi& api) {
  return CallOr<BOOL()>(api.m_hUser, "SetProcessDPIAware", BOOL{0});
}

// When the function is missing the three outputs are left as they were, so the caller must test
// the result before reading them.
BOOL HxGetSystemTimes(HxOptionalApi& api, FILETIME* idle, FILETIME* kernel, FILETIME* user) {
  return CallOr<BOOL(FILETIME*, FILETIME*, FILETIME*)>(api.m_hKernel, "GetSystemTimes", BOOL{0}, idle, kernel, user);
}

BOOL HxIsWow64Process(HxOptionalApi& api, void* process, BOOL* wow64) {
  auto* fn = HxOptionalApi::Find<BOOL(void*, BOOL*)>(api.m_hKernel, "IsWow64Process");
  if (!fn) return 0;
  // The function gets a local flag, so wow64 may be null. Without the function *wow64 is not
  // written.
  BOOL flag = 0;
  const BOOL r = fn(process, &flag);  // a null process stands for the current one
  if (wow64) *wow64 = flag;
  return r;
}

BOOL HxProcessIdToSessionId(HxOptionalApi& api, DWORD processId, DWORD* sessionId) {
  return CallOr<BOOL(DWORD, DWORD*)>(api.m_hKernel, "ProcessIdToSessionId", BOOL{0}, processId, sessionId);
}

BOOL HxHeapSetInformation(HxOptionalApi& api, void* heap, int infoClass, void* info, size_t length) {
  return CallOr<BOOL(void*, int, void*, size_t)>(api.m_hKernel, "HeapSetInformation", BOOL{0}, heap, infoClass,
                                                 info, length);
}

ULONGLONG HxGetTickCount64(HxOptionalApi& api) {
  // No library at all gives 0. A library without the function gives the 32-bit GetTickCount
  // instead, which wraps after about 49.7 days.
  if (!api.m_hKernel) return 0;
  return CallOr<ULONGLONG()>(api.m_hKernel, "GetTickCount64", static_cast<ULONGLONG>(GetTickCount()));
}

BOOL HxInitializeCriticalSectionAndSpinCount(HxOptionalApi& api, void* section, DWORD spinCount) {
  return CallOr<BOOL(void*, DWORD)>(api.m_hKernel, "InitializeCriticalSectionAndSpinCount", BOOL{0}, section,
                                    spinCount);
}

// Has three answers: 1 when the section was entered, 0 when it was not, and -1 when there is no
// such function. A caller that tests only for non-zero would take -1 for success.
int HxTryEnterCriticalSection(HxOptionalApi& api, void* section) {
  // Looked up once; a failed lookup is remembered for good.
  static std::atomic<HxProc> cached{nullptr};
  // Both statics serve the whole process and not one api object. A null m_hKernel gives -1 too but
  // is not remembered.
  static std::atomic<bool> failed{false};
  if (failed.load(std::memory_order_relaxed) || !api.m_hKernel) return -1;
  HxProc fn = cached.load(std::memory_order_relaxed);
  if (!fn) {
    // Two threads may both get here on the first calls. They find the same pointer and store the
    // same value, so no lock is needed, and relaxed order is enough because no other data is
    // published with it.
    fn = HxOptionalApi::FindProc(api.m_hKernel, "TryEnterCriticalSection");
    if (!fn) {
      failed.store(true, std::memory_order_relaxed);
      return -1;
    }
    cached.store(fn, std::memory_order_relaxed);
  }
  return reinterpret_cast<BOOL (*)(void*)>(fn)(section) ? 1 : 0;
}

// lastInputTick may be null. It is written only when the function exists, and then even if the
// call fails, with the 0 set at the start unless the function changed it.
BOOL HxGetLastInputInfo(HxOptionalApi& api, DWORD* lastInputTick) {
  struct LastInputInfo {
    UINT cbSize;
    DWORD dwTime;
  };
  // Holds the local struct to two 32-bit fields without padding, the layout the function expects.
  static_assert(sizeof(LastInputInfo) == 8);
  auto* fn = HxOptionalApi::Find<BOOL(LastInputInfo*)>(api.m_hUser, "GetLastInputInfo");
  if (!fn) return 0;
  // The function needs cbSize filled in before the call to accept the struct.
  LastInputInfo info{sizeof(LastInputInfo), 0};
  const BOOL r = fn(&info);
  if (lastInputTick) *lastInputTick = info.dwTime;
  return r;
}

// alpha is cut to its low byte: 255 stays, 256 becomes 0 and -1 becomes 255.
BOOL HxSetLayeredWindowAttributes(HxOptionalApi& api, void* window, COLORREF key, int alpha, DWORD flags) {
  // The window would first be given the layered extended style; there are no
  // windows to restyle where the function is missing.
  return CallOr<BOOL(void*, COLORREF, BYTE, DWORD)>(api.m_hUser, "SetLayeredWindowAttributes", BOOL{0}, window, key,
                                                    static_cast<BYTE>(alpha & 0xFF), flags);
}

BOOL HxUpdateLayeredWindow(HxOptionalApi& api, void* window, void* dcDst, POINT* ptDst, SIZE* size, void* dcSrc,
                           POINT* ptSrc, COLORREF key, void* blend, DWORD flags) {
  return CallOr<BOOL(void*, void*, POINT*, SIZE*, void*, POINT*, COLORREF, void*, DWORD)>(
      api.m_hUser, "UpdateLayeredWindow", BOOL{0}, window, dcDst, ptDst, size, dcSrc, ptSrc, key, blend, flags);
}

BOOL HxSetFileSecurity(HxOptionalApi& api, const char16_t* path, DWORD information, void* descriptor) {
  return CallOr<BOOL(const char16_t*, DWORD, void*)>(api.m_hAdvapi, "SetFileSecurityW", BOOL{0}, path, information,
                                                     descriptor);
}

// needed is not written when the function is missing, so a caller that sizes its buffer from it
// must set it first.
BOOL HxGetFileSecurity(HxOptionalApi& api, const char16_t* path, DWORD information, void* descriptor, DWORD length,
                       DWORD* needed) {
  return CallOr<BOOL(const char16_t*, DWORD, void*, DWORD, DWORD*)>(api.m_hAdvapi, "GetFileSecurityW", BOOL{0}, path,
                                                                    information, descriptor, length, needed);
}

BOOL HxAddAccessAllowedAceEx(HxOptionalApi& api, void* acl, DWORD revision, DWORD aceFlags, DWORD accessMask,
                             void* sid) {
  return CallOr<BOOL(void*, DWORD, DWORD, DWORD, void*)>(api.m_hAdvapi, "AddAccessAllowedAceEx", BOOL{0}, acl,
                                                         revision, aceFlags, accessMask, sid);
}

// Null means that there is no context, which is also the answer without the library.
void* HxImmGetContext(HxOptionalApi& api, void* window) {
  return CallOr<void*(void*)>(api.m_hImm, "ImmGetContext", static_cast<void*>(nullptr), window);
}

BOOL HxImmReleaseContext(HxOptionalApi& api, void* window, void* context) {
  return CallOr<BOOL(void*, void*)>(api.m_hImm, "ImmReleaseContext", BOOL{0}, window, context);
}

BOOL HxImmGetOpenStatus(HxOptionalApi& api, void* context) {
  return CallOr<BOOL(void*)>(api.m_hImm, "ImmGetOpenStatus", BOOL{0}, context);
}

BOOL HxImmSetOpenStatus(HxOptionalApi& api, void* context, BOOL open) {
  return CallOr<BOOL(void*, BOOL)>(api.m_hImm, "ImmSetOpenStatus", BOOL{0}, context, open);
}

BOOL HxGetComboBoxInfo(HxOptionalApi& api, void* window, void* info) {
  return CallOr<BOOL(void*, void*)>(api.m_hUser, "GetComboBoxInfo", BOOL{0}, window, info);
}

// Without the function both buffer and size stay untouched, and the buffer may hold no terminated
// text.
BOOL HxGetUserNameEx(HxOptionalApi& api, int format, char16_t* buffer, ULONG* size) {
  return CallOr<BOOL(int, char16_t*, ULONG*)>(api.m_hSecur, "GetUserNameExW", BOOL{0}, format, buffer, size);
}

BOOL HxPrintWindow(HxOptionalApi& api, void* window, void* dc, UINT flags) {
  return CallOr<BOOL(void*, void*, UINT)>(api.m_hUser, "PrintWindow", BOOL{0}, window, dc, flags);
}

BOOL HxSetSystemFileCacheSize(HxOptionalApi& api, size_t minimum, size_t maximum, DWORD flags) {
  return CallOr<BOOL(size_t, size_t, DWORD)>(api.m_hKernel, "SetSystemFileCacheSize", BOOL{0}, minimum, maximum,
                                             flags);
}

// The fallback 1 is not negative, so SUCCEEDED holds for it although *item was not written.
// Callers have to compare with S_OK or set *item to null first.
HRESULT HxSHCreateItemFromParsingName(HxOptionalApi& api, const char16_t* path, void* bindContext,
                                      const void* interfaceId, void** item) {
  return CallOr<HRESULT(const char16_t*, void*, const void*, void**)>(
      api.m_hShell, "SHCreateItemFromParsingName", HRESULT{1}, path, bindContext, interfaceId, item);
}

BOOL HxGetGestureInfo(HxOptionalApi& api, void* gesture, void* info) {
  return CallOr<BOOL(void*, void*)>(api.m_hUser, "GetGestureInfo", BOOL{0}, gesture, info);
}

BOOL HxCloseGestureInfoHandle(HxOptionalApi& api, void* gesture) {
  return CallOr<BOOL(void*)>(api.m_hUser, "CloseGestureInfoHandle", BOOL{0}, gesture);
}

BOOL HxSetGestureConfig(HxOptionalApi& api, void* window, DWORD reserved, UINT count, void* configs, UINT size) {
  return CallOr<BOOL(void*, DWORD, UINT, void*, UINT)>(api.m_hUser, "SetGestureConfig", BOOL{0}, window, reserved,
                                                       count, configs, size);
}

BOOL HxChangeWindowMessageFilterEx(HxOptionalApi& api, void* window, UINT message, DWORD action, void* status) {
  return CallOr<BOOL(void*, UINT, DWORD, void*)>(api.m_hUser, "ChangeWindowMessageFilterEx", BOOL{0}, window,
                                                 message, action, status);
}

BOOL HxDwmIsCompositionEnabled(HxOptionalApi& api) {
  auto* fn = HxOptionalApi::Find<HRESULT(BOOL*)>(api.m_hDwm, "DwmIsCompositionEnabled");
  if (!fn) return 0;
  BOOL enabled = 0;
  // The HRESULT is not looked at; enabled starts at 0, so a call that fails without writing it
  // reads as off.
  fn(&enabled);
  return enabled;
}

BOOL HxDwmGetWindowAttribute(HxOptionalApi& api, void* window, DWORD attribute, void* value, DWORD size) {
  auto* fn = HxOptionalApi::Find<HRESULT(void*, DWORD, void*, DWORD)>(api.m_hDwm, "DwmGetWindowAttribute");
  if (!fn) return 0;
  // Turns the HRESULT into a BOOL: only S_OK counts, and other success codes give 0.
  return fn(window, attribute, value, size) == S_OK ? 1 : 0;
}

// ---- composite operations ---------------------------------------------------------

BOOL HxAllowDropFiles(HxOptionalApi& api, void* window) {
  constexpr DWORD kAllow = 1;
  // The results of the first two calls are dropped; the caller learns only how the third message
  // went.
  HxChangeWindowMessageFilterEx(api, window, 0x0233, kAllow, nullptr);  // WM_DROPFILES
  HxChangeWindowMessageFilterEx(api, window, 0x004A, kAllow, nullptr);  // WM_COPYDATA
  // The window would then accept dropped files; a server has no windows.
  return HxChangeWindowMessageFilterEx(api, window, 0x0049, kAllow, nullptr);
}

BOOL HxGetWindowFrameRect(HxOptionalApi& api, void* window, RECT* rect) {
  constexpr DWORD kExtendedFrameBounds = 9;
  // The bounds go into a local first, so rect keeps its old contents on failure. It may be null
  // when only the answer matters.
  RECT frame{};
  if (HxDwmGetWindowAttribute(api, window, kExtendedFrameBounds, &frame, sizeof(RECT))) {
    if (rect) *rect = frame;
    return 1;
  }
  return 0;  // no window rectangle to fall back on without windows
}

namespace {

// Joins the two halves into one count: high 1 and low 2 give 4294967298. The high half is widened
// before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t FileTimeCount(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

BOOL HxCpuTimesBaseline(HxOptionalApi& api) {
  FILETIME idle{}, kernel{}, user{};
  const BOOL r = HxGetSystemTimes(api, &idle, &kernel, &user);
  // The baselines change only on success, so a failed call keeps the earlier ones.
  if (r) {
    api.m_idleBaseline = FileTimeCount(idle);
    api.m_kernelBaseline = FileTimeCount(kernel);
    api.m_userBaseline = FileTimeCount(user);
  }
  return r;
}

// Gives the time passed since the last successful HxCpuTimesBaseline on the same object, which
// therefore has to run first. Each output may be null, and the baselines stay as they are, so
// repeated calls measure from the same start.
BOOL HxCpuTimesSince(HxOptionalApi& api, uint64_t* idle, uint64_t* kernel, uint64_t* user) {
  FILETIME ti{}, tk{}, tu{};
  const BOOL r = HxGetSystemTimes(api, &ti, &tk, &tu);
  // On failure the outputs are set to 0; subtracting the baseline from an empty time would wrap to
  // a huge value.
  if (idle) *idle = r ? FileTimeCount(ti) - api.m_idleBaseline : 0;
  if (kernel) *kernel = r ? FileTimeCount(tk) - api.m_kernelBaseline : 0;
  if (user) *user = r ? FileTimeCount(tu) - api.m_userBaseline : 0;
  return r;
}
