// The settings store: typed values under a section and a key in one
// process-wide target, which is the path of an INI file (by default the
// module's path with ".ini"), "@Reg" (the per-user key tree under
// Software\<company>\<application>) or "@None" (reads give their defaults,
// writes store nothing and succeed). Values are stored as text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/WinTypes.h"

void HxConfSetTarget(const char16_t* target);
std::u16string HxConfGetTarget();
std::u16string HxConfGetTargetText();
// The application profile that "@Reg" uses (start-up sets it; default
// "Ondrivelia", "Kvt7App").
void HxConfSetProfile(const char16_t* company, const char16_t* application);
// The process-wide application name of that profile ("Kvt7App" by default).
std::u16string HxConfGetApplication();

// Reads the settings again now, as an operator asks (SIGHUP): an INI target
// is taken when readable and not empty, else the settings in use stay
// (HxIniReload). 1 when the target's settings on disk are those in use.
BOOL HxConfReload();
// The version of the settings that reads take now: it changes whenever
// other settings are taken (a changed file, a write, another target), so a
// reader of many keys may keep what it read while it stays. 0: cannot be
// told (the registry), read again.
uint64_t HxConfVersion();

std::u16string HxConfGetString(const char16_t* section, const char16_t* key, const char16_t* defaultText);
int HxConfGetInt(const char16_t* section, const char16_t* key, int defaultValue);
int64_t HxConfGetInt64(const char16_t* section, const char16_t* key, int64_t defaultValue);
int HxConfGetHex(const char16_t* section, const char16_t* key, int defaultValue);
double HxConfGetDouble(const char16_t* section, const char16_t* key, double defaultValue);
COLORREF HxConfGetColor(const char16_t* section, const char16_t* key, COLORREF defaultValue);
int HxConfGetBinary(const char16_t* section, const char16_t* key, BYTE* buffer, int capacity);
BYTE* HxConfGetBlock92(BYTE* destination, const char16_t* section, const char16_t* key, const BYTE* defaultBlock);
std::u16string HxConfGetScrambled(const char16_t* section, const char16_t* key, int scrambled,
                                  const char16_t* defaultText);
std::u16string HxConfGetSection(const char16_t* section);
// The keys and values of one section, read at once: HxConfSectionInt of a key
// (without blanks around it) answers what HxConfGetInt of the section and
// key answers at that moment.
// For a reader of many keys of one section.
using HxConfValues = std::vector<std::pair<std::u16string, std::u16string>>;
HxConfValues HxConfGetSectionValues(const char16_t* section);
int HxConfSectionInt(const HxConfValues& values, const char16_t* key, int defaultValue);
// The stored bytes of a block value (empty for a missing value; with "@None"
// found is 0).
std::vector<BYTE> HxConfGetGlobalMem(const char16_t* section, const char16_t* key, BOOL* found = nullptr);

BOOL HxConfWriteString(const char16_t* section, const char16_t* key, const char16_t* text);
BOOL HxConfWriteInt(const char16_t* section, const char16_t* key, int value);
BOOL HxConfWriteInt64(const char16_t* section, const char16_t* key, int64_t value);
BOOL HxConfWriteHex(const char16_t* section, const char16_t* key, uint32_t value);
BOOL HxConfWriteDouble(const char16_t* section, const char16_t* key, double value);
BOOL HxConfWriteColor(const char16_t* section, const char16_t* key, COLORREF value);
BOOL HxConfWriteBinary(const char16_t* section, const char16_t* key, const BYTE* bytes, int count);
BOOL HxConfWriteBlock92(const char16_t* section, const char16_t* key, const BYTE* record);
BOOL HxConfWriteScrambled(const char16_t* section, const char16_t* key, const char16_t* text, int scrambled);
// A null block removes the key.
BOOL HxConfWriteGlobalMem(const char16_t* section, const char16_t* key, const std::vector<BYTE>* block);

COLORREF HxConfCmykToColor(int c, int m, int y, int k);

