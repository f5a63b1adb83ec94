// GDI text output and measuring on device contexts: the selected font, text
// colour, background mode and colour, alignment and current position apply.
#pragma once

#include <string_view>

#include "platform/text/TextTypes.h"

BOOL TextOutW(HDC hdc, int x, int y, const WCHAR* lpString, int c);
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, const WCHAR* lpString, UINT c,
                 const INT* lpDx);
BOOL GetTextExtentPoint32W(HDC hdc, const WCHAR* lpString, int c, SIZE* psizl);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm);
BOOL GetCharABCWidthsW(HDC hdc, UINT wFirst, UINT wLast, ABC* lpABC);
// Draws formatted text in a rectangle (or with DT_CALCRECT only measures it and
// sets the rectangle's right and bottom); returns the height of the text, 0 on failure.
int DrawTextW(HDC hdc, const WCHAR* lpchText, int cchText, RECT* lprc, UINT format);
