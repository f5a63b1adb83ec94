// System functions reached by name at run time, each with a fixed fallback
// for when its library or the function is missing, and the table of the 29
// OLE Automation decimal functions.
//
// On this system the libraries are the services our own layers provide:
// "Kernel32.dll" offers GetTickCount64 (from the platform layer) and
// "Oleaut32.dll" the decimal functions (platform/com); the other libraries
// (window, security, input-method, shell, desktop-composition and logon
// services) do not exist on a server without a desktop, so their wrappers
// give their fallbacks. A caller treats a fallback like a failure of the
// function itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com/OleDecimal.h"
#include "platform/win/WinTypes.h"

using HxProc = void (*)();

class HxOptionalApi {
 public:
  HxOptionalApi() = default;
  ~HxOptionalApi() { Unload(); }
  HxOptionalApi(const HxOptionalApi&) = delete;
  HxOptionalApi& operator=(const HxOptionalApi&) = delete;

  // The process-wide instance, loaded at its first use.
  static HxOptionalApi& Instance();

  // Loads the eight libraries (a missing one stays null), then the decimal table.
  void Load();
  // Fills the process-wide decimal table from the automation library, if loaded.
  void LoadDecimalTable();
  // Frees the libraries and empties the decimal table.
  void Unload();

  // GetProcAddress: the function of that name in a loaded library, or null.
  static HxProc FindProc(const void* module, const char* name);
  template <class F>
  static F* Find(const void* module, const char* name) {
    return reinterpret_cast<F*>(FindProc(module, name));
  }

  const void* m_hKernel = nullptr;  // "Kernel32.dll"
  const void* m_hUser = nullptr;    // "user32.dll"
  const void* m_hAdvapi = nullptr;  // "advapi32.dll"
  const void* m_hImm = nullptr;     // "Imm32.dll"
  const void* m_hShell = nullptr;   // "shell32.dll"
  const void* m_hDwm = nullptr;     // "dwmapi.dll"
  const void* m_hOleAut = nullptr;  // "Oleaut32.dll"
  const void* m_hSecur = nullptr;   // "Secur32.dll"
  uint64_t m_idleBaseline = 0;      // set by HxCpuTimesBaseline, 100 ns units
  uint64_t m_kernelBaseline = 0;
  uint64_t m_userBaseline = 0;
};

// ---- single functions (fallback in brackets) -----------------------------------
BOOL HxSetProcessDPIAware(HxOptionalApi& api);                                            // 0
BOOL HxGetSystemTimes(HxOptionalApi& api, FILETIME* idle, FILETIME* kernel, FILETIME* user);  // 0
BOOL HxIsWow64Process(HxOptionalApi& api, void* process, BOOL* wow64);                       // 0
BOOL HxProcessIdToSessionId(HxOptionalApi& api, DWORD processId, DWORD* sessionId);          // 0
BOOL HxHeapSetInformation(HxOptionalApi& api, void* heap, int infoClass, void* info, size_t length);  // 0
// GetTickCount when only the function is missing, 0 when the library is.
ULONGLONG HxGetTickCount64(HxOptionalApi& api);
BOOL HxInitializeCriticalSectionAndSpinCount(HxOptionalApi& api, void* section, DWORD spinCount);  // 0
// 1 entered, 0 not; -1 for good once the function was not found.
int HxTryEnterCriticalSection(HxOptionalApi& api, void* section);
BOOL HxGetLastInputInfo(HxOptionalApi& api, DWORD* lastInputTick);                          // 0
BOOL HxSetLayeredWindowAttributes(HxOptionalApi& api, void* window, COLORREF key, int alpha, DWORD flags);  // 0
BOOL HxUpdateLayeredWindow(HxOptionalApi& api, void* window, void* dcDst, POINT* ptDst, SIZE* size, void* dcSrc,
                           POINT* ptSrc, COLORREF key, void* blend, DWORD flags);           // 0
BOOL HxSetFileSecurity(HxOptionalApi& api, const char16_t* path, DWORD information, void* descriptor);  // 0
BOOL HxGetFileSecurity(HxOptionalApi& api, const char16_t* path, DWORD information, void* descriptor,
                       DWORD length, DWORD* needed);                                         // 0
BOOL HxAddAccessAllowedAceEx(HxOptionalApi& api, void* acl, DWORD revision, DWORD aceFlags, DWORD accessMask,
                             void* sid);                                                     // 0
void* HxImmGetContext(HxOptionalApi& api, void* window);                                    // null
BOOL HxImmReleaseContext(HxOptionalApi& api, void* window, void* context);                  // 0
BOOL HxImmGetOpenStatus(HxOptionalApi& api, void* context);                                 // 0
BOOL HxImmSetOpenStatus(HxOptionalApi& api, void* context, BOOL open);                      // 0
BOOL HxGetComboBoxInfo(HxOptionalApi& api, void* window, void* info);                       // 0
BOOL HxGetUserNameEx(HxOptionalApi& api, int format, char16_t* buffer, ULONG* size);        // 0
BOOL HxPrintWindow(HxOptionalApi& api, void* window, void* dc, UINT flags);                 // 0
BOOL HxSetSystemFileCacheSize(HxOptionalApi& api, size_t minimum, size_t maximum, DWORD flags);  // 0
HRESULT HxSHCreateItemFromParsingName(HxOptionalApi& api, const char16_t* path, void* bindContext,
                                      const void* interfaceId, void** item);                // 1
BOOL HxGetGestureInfo(HxOptionalApi& api, void* gesture, void* info);                       // 0
BOOL HxCloseGestureInfoHandle(HxOptionalApi& api, void* gesture);                           // 0
BOOL HxSetGestureConfig(HxOptionalApi& api, void* window, DWORD reserved, UINT count, void* configs, UINT size);  // 0
BOOL HxChangeWindowMessageFilterEx(HxOptionalApi& api, void* window, UINT message, DWORD action, void* status);  // 0
// The enabled flag the function writes (0 when it fails or is missing).
BOOL HxDwmIsCompositionEnabled(HxOptionalApi& api);
// 1 when the function answers success, else 0.
BOOL HxDwmGetWindowAttribute(HxOptionalApi& api, void* window, DWORD attribute, void* value, DWORD size);

// ---- composite operations -------------------------------------------------------
// Lets dropped files and copied data through the message filter; answers the
// last filter call.
BOOL HxAllowDropFiles(HxOptionalApi& api, void* window);
// The extended frame bounds of a window, else its window rectangle; 0 when
// neither is known (the rectangle is then left as it was).
BOOL HxGetWindowFrameRect(HxOptionalApi& api, void* window, RECT* rect);
BOOL HxCpuTimesBaseline(HxOptionalApi& api);
// Idle, kernel and user time since the baseline (100 ns units) into the
// outputs given; 0 when the system times are not available (outputs then 0).
BOOL HxCpuTimesSince(HxOptionalApi& api, uint64_t* idle, uint64_t* kernel, uint64_t* user);

// ---- decimal functions: the table entry's result, 1 when the entry is empty ------
HRESULT HxVarDecFromUI1(HxOptionalApi& api, BYTE in, DECIMAL* out);
HRESULT HxVarDecFromI2(HxOptionalApi& api, SHORT in, DECIMAL* out);
HRESULT HxVarDecFromI4(HxOptionalApi& api, LONG in, DECIMAL* out);
HRESULT HxVarDecFromI8(HxOptionalApi& api, LONGLONG in, DECIMAL* out);
HRESULT HxVarDecFromR4(HxOptionalApi& api, float in, DECIMAL* out);
HRESULT HxVarDecFromR8(HxOptionalApi& api, double in, DECIMAL* out);
HRESULT HxVarDecFromDate(HxOptionalApi& api, DATE in, DECIMAL* out);
HRESULT HxVarDecFromCy(HxOptionalApi& api, CY in, DECIMAL* out);
HRESULT HxVarDecFromStr(HxOptionalApi& api, const char16_t* in, LCID lcid, ULONG flags, DECIMAL* out);
HRESULT HxVarDecFromDisp(HxOptionalApi& api, IDispatch* in, LCID lcid, DECIMAL* out);
HRESULT HxVarDecFromBool(HxOptionalApi& api, VARIANT_BOOL in, DECIMAL* out);
HRESULT HxVarDecFromI1(HxOptionalApi& api, signed char in, DECIMAL* out);
HRESULT HxVarDecFromUI2(HxOptionalApi& api, USHORT in, DECIMAL* out);
HRESULT HxVarDecFromUI4(HxOptionalApi& api, ULONG in, DECIMAL* out);
HRESULT HxVarDecFromUI8(HxOptionalApi& api, ULONGLONG in, DECIMAL* out);
HRESULT HxVarI4FromDec(HxOptionalApi& api, const DECIMAL* in, LONG* out);
HRESULT HxVarR8FromDec(HxOptionalApi& api, const DECIMAL* in, double* out);
HRESULT HxVarI8FromDec(HxOptionalApi& api, const DECIMAL* in, LONGLONG* out);
HRESULT HxVarBstrFromDec(HxOptionalApi& api, const DECIMAL* in, LCID lcid, ULONG flags, std::u16string* out);
HRESULT HxVarDecAdd(HxOptionalApi& api, const DECIMAL* left, const DECIMAL* right, DECIMAL* out);
HRESULT HxVarDecDiv(HxOptionalApi& api, const DECIMAL* left, const DECIMAL* right, DECIMAL* out);
HRESULT HxVarDecMul(HxOptionalApi& api, const DECIMAL* left, const DECIMAL* right, DECIMAL* out);
HRESULT HxVarDecSub(HxOptionalApi& api, const DECIMAL* left, const DECIMAL* right, DECIMAL* out);
HRESULT HxVarDecAbs(HxOptionalApi& api, const DECIMAL* in, DECIMAL* out);
HRESULT HxVarDecFix(HxOptionalApi& api, const DECIMAL* in, DECIMAL* out);
HRESULT HxVarDecInt(HxOptionalApi& api, const DECIMAL* in, DECIMAL* out);
HRESULT HxVarDecRound(HxOptionalApi& api, const DECIMAL* in, int decimals, DECIMAL* out);
// 1 (VARCMP_EQ) also when the entry is empty.
HRESULT HxVarDecCmp(HxOptionalApi& api, const DECIMAL* left, const DECIMAL* right);
HRESULT HxVarDecCmpR8(HxOptionalApi& api, const DECIMAL* left, double right);
