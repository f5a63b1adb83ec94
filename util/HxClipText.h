// Plain text on the (in-process) clipboard, for the table export and import
// of the query code, and text offered on a data source in both the wide and
// the narrow clipboard format.
#pragma once

#include <string>

class COleDataSource;

// 1 when text was read (CF_UNICODETEXT, else CF_TEXT in the system code
// page); 0 when the clipboard holds no text.
int HxGetClipboardText(std::u16string& text);
// 1 when the clipboard took the text as CF_UNICODETEXT.
int HxSetClipboardText(const char16_t* text);
// Puts narrow text as CF_TEXT; 1 for a non-null text.
int HxSetClipboardTextA(const char* text);

// Caches the text on the data source as CF_UNICODETEXT and as CF_TEXT (system
// code page); 1 for non-null arguments, 0 when a block could not be made.
int HxOfferText(COleDataSource* source, const char16_t* text);
int HxOfferUnicodeText(COleDataSource* source, const char16_t* text);
int HxOfferAnsiText(COleDataSource* source, const char* text);
