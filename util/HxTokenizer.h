// Tokenizers that cut a writable UTF-16 text in place into fields: a NUL is
// written over the character that ends a field and the field is returned as
// a pointer into the text. Separator sets are texts whose characters are the
// separators (a surrogate pair in the set is one two-unit separator).
//
// The cursors that the engine's callers leave to the library (HxTokenizeNext
// and HxCsvNext share one; HxTokenize and HxCsvTokenize without a cursor
// variable each have their own; HxStrTok's state) are per thread.
#pragma once

#include "util/HxArray.h"

#include <string>
#include <vector>

// Runs of separators count as one; empty fields vanish.
char16_t* HxStrTok(char16_t* text, const char16_t* separators);

// The next field (text restarts, null continues), with double-quoted fields:
// a quoted field runs to the next single double quote and may hold
// separators; a doubled quote in any field becomes one. quoted is set to 1 for
// a quoted field. Consecutive separators give no empty fields.
char16_t* HxTokenizeNext(char16_t* text, const char16_t* separators, int* quoted = nullptr);
char16_t* HxTokenize(char16_t* text, const char16_t* separators, char16_t** cursor = nullptr, int* quoted = nullptr);
// The rest still to be cut by HxTokenizeNext / HxCsvNext on this thread.
char16_t* HxTokenizeCursor();

// Comma-separated fields of one line: blanks and tabs before a field are
// skipped, empty fields between commas are returned as empty texts, and a CR
// or LF ends the record (the next call gives null).
char16_t* HxCsvNext(char16_t* text);
char16_t* HxCsvTokenize(char16_t* text, char16_t** cursor = nullptr);

// Collapses every doubled double quote into one, in place.
char16_t* HxUnquote(char16_t* text);

// Splitting into collections: each first empties the collection and returns
// its new size. The pointer forms cut the caller's text; the others cut a copy.
int HxCsvToPtrArray(char16_t* text, std::vector<char16_t*>& fields);
int HxCsvToStringArray(const char16_t* text, CStringArray& fields);
int HxCsvToVector(const char16_t* text, std::vector<std::u16string>& fields);
int HxTokensToPtrArray(char16_t* text, const char16_t* separators, std::vector<char16_t*>& fields);
int HxTokensToStringArray(const char16_t* text, const char16_t* separators, CStringArray& fields);
int HxTokensToVector(const char16_t* text, const char16_t* separators, std::vector<std::u16string>& fields);

// Cuts a text at "|": each bar ends a field; text after the last bar is not a
// field. HxSplitBars stores at most maxCount pointers and returns how many it stored.
int HxSplitBars(char16_t** fields, int maxCount, char16_t* text);
int HxSplitBarsToArray(char16_t* text, CStringArray& fields);
