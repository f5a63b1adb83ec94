// ICU's C functions that the text, date and sort code calls, opened on first
// use: a process that matches, collates or formats nothing maps no ICU. A
// missing library makes each call fail as ICU fails it (an error status, a
// null object), and the character functions answer as for an unassigned
// character.
#include <unicode/ucal.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/uregex.h>

#include "platform/lazy/LazyLibrary.h"

// Stores ICU's missing-resource status through the forwarder's own parameter, then yields the
// value that `return fail;` hands back. `status` must be the parameter that holds the UErrorCode
// pointer, and it is written without a null test. For uloc_getLanguage the failing line becomes
// `return (*(a3) = U_MISSING_RESOURCE_ERROR, (0));`, so the caller gets length 0 and
// U_FAILURE(status) is true. Void functions put `(void)` before it, since they may not return a
// value. uregex_start and uregex_end yield -1 because 0 is a real match position. Functions
// without a status, such as ucol_strcoll, can only answer neutrally: there each pair of strings
// compares equal.
#define KVT_ICU_MISSING(status, value) (*(status) = U_MISSING_RESOURCE_ERROR, (value))

// Character properties and locales (libicuuc).
KVT_LAZY_FORWARD(LazyIcuUc(), a0, UChar32, u_tolower, (UChar32 a0), (a0))
KVT_LAZY_FORWARD(LazyIcuUc(), a0, UChar32, u_toupper, (UChar32 a0), (a0))
KVT_LAZY_FORWARD(LazyIcuUc(), 0, int32_t, u_getIntPropertyValue, (UChar32 a0, UProperty a1), (a0, a1))
KVT_LAZY_FORWARD(LazyIcuUc(), 0, int8_t, u_charType, (UChar32 a0), (a0))
KVT_LAZY_FORWARD(LazyIcuUc(), "", const char*, uloc_getDefault, (void), ())
KVT_LAZY_FORWARD(LazyIcuUc(), KVT_ICU_MISSING(a3, 0), int32_t, uloc_getLanguage,
                 (const char* a0, char* a1, int32_t a2, UErrorCode* a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyIcuUc(), KVT_ICU_MISSING(a3, 0), int32_t, uloc_getVariant,
                 (const char* a0, char* a1, int32_t a2, UErrorCode* a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyIcuUc(), KVT_ICU_MISSING(a0, nullptr), const UNormalizer2*, unorm2_getNFDInstance,
                 (UErrorCode* a0), (a0))
KVT_LAZY_FORWARD(LazyIcuUc(), KVT_ICU_MISSING(a0, nullptr), const UNormalizer2*, unorm2_getNFCInstance,
                 (UErrorCode* a0), (a0))
KVT_LAZY_FORWARD(LazyIcuUc(), KVT_ICU_MISSING(a5, 0), int32_t, unorm2_normalize,
                 (const UNormalizer2* a0, const UChar* a1, int32_t a2, UChar* a3, int32_t a4, UErrorCode* a5),
                 (a0, a1, a2, a3, a4, a5))

// Regular expressions (libicui18n).
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a4, nullptr), URegularExpression*, uregex_open,
                 (const UChar* a0, int32_t a1, uint32_t a2, UParseError* a3, UErrorCode* a4), (a0, a1, a2, a3, a4))
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a1, nullptr), URegularExpression*, uregex_clone,
                 (const URegularExpression* a0, UErrorCode* a1), (a0, a1))
KVT_LAZY_FORWARD(LazyIcuI18n(), , void, uregex_close, (URegularExpression* a0), (a0))
KVT_LAZY_FORWARD(LazyIcuI18n(), (void)KVT_ICU_MISSING(a3, 0), void, uregex_setText,
                 (URegularExpression* a0, const UChar* a1, int32_t a2, UErrorCode* a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyIcuI18n(), (void)KVT_ICU_MISSING(a2, 0), void, uregex_setTimeLimit,
                 (URegularExpression* a0, int32_t a1, UErrorCode* a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a2, false), UBool, uregex_find,
                 (URegularExpression* a0, int32_t a1, UErrorCode* a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a2, false), UBool, uregex_lookingAt,
                 (URegularExpression* a0, int32_t a1, UErrorCode* a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a2, false), UBool, uregex_matches,
                 (URegularExpression* a0, int32_t a1, UErrorCode* a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a2, -1), int32_t, uregex_start,
                 (URegularExpression* a0, int32_t a1, UErrorCode* a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a2, -1), int32_t, uregex_end,
                 (URegularExpression* a0, int32_t a1, UErrorCode* a2), (a0, a1, a2))

// Collators (libicui18n).
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a1, nullptr), UCollator*, ucol_open, (const char* a0, UErrorCode* a1),
                 (a0, a1))
KVT_LAZY_FORWARD(LazyIcuI18n(), , void, ucol_close, (UCollator* a0), (a0))
KVT_LAZY_FORWARD(LazyIcuI18n(), (void)KVT_ICU_MISSING(a3, 0), void, ucol_setAttribute,
                 (UCollator* a0, UColAttribute a1, UColAttributeValue a2, UErrorCode* a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyIcuI18n(), , void, ucol_setStrength, (UCollator* a0, UCollationStrength a1), (a0, a1))
KVT_LAZY_FORWARD(LazyIcuI18n(), UCOL_EQUAL, UCollationResult, ucol_strcoll,
                 (const UCollator* a0, const UChar* a1, int32_t a2, const UChar* a3, int32_t a4),
                 (a0, a1, a2, a3, a4))
KVT_LAZY_FORWARD(LazyIcuI18n(), 0, int32_t, ucol_getSortKey,
                 (const UCollator* a0, const UChar* a1, int32_t a2, uint8_t* a3, int32_t a4), (a0, a1, a2, a3, a4))

// Dates and calendars (libicui18n).
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a7, nullptr), UDateFormat*, udat_open,
                 (UDateFormatStyle a0, UDateFormatStyle a1, const char* a2, const UChar* a3, int32_t a4,
                  const UChar* a5, int32_t a6, UErrorCode* a7),
                 (a0, a1, a2, a3, a4, a5, a6, a7))
KVT_LAZY_FORWARD(LazyIcuI18n(), , void, udat_close, (UDateFormat* a0), (a0))
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a5, 0), int32_t, udat_format,
                 (const UDateFormat* a0, UDate a1, UChar* a2, int32_t a3, UFieldPosition* a4, UErrorCode* a5),
                 (a0, a1, a2, a3, a4, a5))
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a4, 0), int32_t, udat_toPattern,
                 (const UDateFormat* a0, UBool a1, UChar* a2, int32_t a3, UErrorCode* a4), (a0, a1, a2, a3, a4))
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a4, nullptr), UCalendar*, ucal_open,
                 (const UChar* a0, int32_t a1, const char* a2, UCalendarType a3, UErrorCode* a4),
                 (a0, a1, a2, a3, a4))
KVT_LAZY_FORWARD(LazyIcuI18n(), , void, ucal_close, (UCalendar* a0), (a0))
KVT_LAZY_FORWARD(LazyIcuI18n(), KVT_ICU_MISSING(a1, nullptr), const char*, ucal_getType,
                 (const UCalendar* a0, UErrorCode* a1), (a0, a1))
