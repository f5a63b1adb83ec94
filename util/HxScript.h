// Script (macro) files kept beside documents: the text's encoding is told by
// its byte-order mark, the text can be stored scrambled behind a fixed marker,
// and HxScript holds one script's code, language and time-out.
#pragma once

#include "util/HxFileBase.h"

#include <cstdint>
#include <string>

// Write flags.
enum { HXSCRIPT_SCRAMBLE = 1, HXSCRIPT_UTF8 = 2, HXSCRIPT_UTF16 = 4 };

// The marker in front of a scrambled script, exactly as files carry it.
constexpr char kHxScriptMarker[] = "Ondrivelia/Vbsript";

int HxReadScriptText(CFile* file, std::u16string& out, int* scrambled = nullptr);
int HxWriteScriptText(CFile* file, const char16_t* text, int flags);
int HxLoadScriptFile(const char16_t* path, std::u16string& out, int* scrambled = nullptr);
int HxSaveScriptFile(const char16_t* path, const char16_t* text, int flags);

class HxScript {
public:
  enum { VBScript = 0, JScript = 1 };
  HxScript();
  virtual ~HxScript();
  virtual std::u16string GetText() const { return m_third; }

  void SetLanguage(int language) { m_language = language; }
  int GetLanguage() const { return m_language; }
  int SetCode(const char16_t* text);
  const std::u16string& GetCode() const { return m_code; }
  int GetTimeOut() const { return m_timeOut; }
  void* GetOwnerWindow() const { return m_owner; }

private:
  void* m_owner = nullptr;
  int m_timeOut = -1;
  int m_language = VBScript;
  std::u16string m_code;
  std::u16string m_second;
  std::u16string m_third;
};

int HxLoadScriptCode(HxScript* script, const char16_t* path);
// Setting "TimeOut" of section "ScriptControl" (default -1).
int HxGetScriptTimeOut();
int HxSetScriptTimeOut(int value);
// A server has no main window: always null.
void* HxGetMainWnd();
