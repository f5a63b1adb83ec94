// Fontconfig's functions, opened on first use: the text layer asks it only
// for a face the font map does not name, and cairo's FreeType fonts only for
// a font made from a pattern, so a map drawn with the faces of its font map
// maps neither fontconfig nor expat. A missing library makes each search find
// nothing (a null pattern, no match), and the text layer goes on to the font
// map's stand-in.
#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>

#include "platform/lazy/LazyLibrary.h"

// The configuration and the search.
KVT_LAZY_FORWARD(LazyFontconfig(), FcFalse, FcBool, FcInit, (void), ())
KVT_LAZY_FORWARD(LazyFontconfig(), FcFalse, FcBool, FcInitBringUptoDate, (void), ())
KVT_LAZY_FORWARD(LazyFontconfig(), , void, FcFini, (void), ())
KVT_LAZY_FORWARD(LazyFontconfig(), nullptr, FcConfig*, FcConfigGetCurrent, (void), ())
KVT_LAZY_FORWARD(LazyFontconfig(), FcFalse, FcBool, FcConfigSubstitute, (FcConfig* a0, FcPattern* a1, FcMatchKind a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyFontconfig(), , void, FcDefaultSubstitute, (FcPattern* a0), (a0))
KVT_LAZY_FORWARD(LazyFontconfig(), (*a2 = FcResultNoMatch, nullptr), FcPattern*, FcFontMatch,
                 (FcConfig* a0, FcPattern* a1, FcResult* a2), (a0, a1, a2))

// Patterns.
KVT_LAZY_FORWARD(LazyFontconfig(), nullptr, FcPattern*, FcPatternCreate, (void), ())
KVT_LAZY_FORWARD(LazyFontconfig(), nullptr, FcPattern*, FcPatternDuplicate, (const FcPattern* a0), (a0))
KVT_LAZY_FORWARD(LazyFontconfig(), , void, FcPatternDestroy, (FcPattern* a0), (a0))
KVT_LAZY_FORWARD(LazyFontconfig(), FcFalse, FcBool, FcPatternDel, (FcPattern* a0, const char* a1), (a0, a1))
KVT_LAZY_FORWARD(LazyFontconfig(), FcFalse, FcBool, FcPatternAddBool, (FcPattern* a0, const char* a1, FcBool a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyFontconfig(), FcFalse, FcBool, FcPatternAddDouble, (FcPattern* a0, const char* a1, double a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyFontconfig(), FcFalse, FcBool, FcPatternAddInteger, (FcPattern* a0, const char* a1, int a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyFontconfig(), FcFalse, FcBool, FcPatternAddString,
                 (FcPattern* a0, const char* a1, const FcChar8* a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyFontconfig(), FcResultNoMatch, FcResult, FcPatternGet,
                 (const FcPattern* a0, const char* a1, int a2, FcValue* a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyFontconfig(), FcResultNoMatch, FcResult, FcPatternGetBool,
                 (const FcPattern* a0, const char* a1, int a2, FcBool* a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyFontconfig(), FcResultNoMatch, FcResult, FcPatternGetInteger,
                 (const FcPattern* a0, const char* a1, int a2, int* a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyFontconfig(), FcResultNoMatch, FcResult, FcPatternGetString,
                 (const FcPattern* a0, const char* a1, int a2, FcChar8** a3), (a0, a1, a2, a3))

// FreeType faces in patterns and their characters (cairo's FreeType fonts).
KVT_LAZY_FORWARD(LazyFontconfig(), FcResultNoMatch, FcResult, FcPatternGetFTFace,
                 (const FcPattern* a0, const char* a1, int a2, FT_Face* a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyFontconfig(), 0, FT_UInt, FcFreeTypeCharIndex, (FT_Face a0, FcChar32 a1), (a0, a1))
