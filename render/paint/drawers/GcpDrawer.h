// GcpDrawer: the normal points of the current layer (reference points with
// known target coordinates): code 1991 their symbols and a frame round the
// selected ones, code 1992 a label with the reference coordinates beside each.
#pragma once

#include <string>

#include "platform/gdi/GdiTypes.h"
#include "render/paint/PaintDrawers.h"

struct _NRMPNT;

// The label of one normal point: the reference coordinates by the point's
// kind and its value text (corners "左下" ... or "LB" ..., else the value).
// degDecimals: GCPDegDisp (0 or less: degrees, minutes and seconds).
std::u16string GcpLabelText(const _NRMPNT& point, int degDecimals, bool japanese);
// The label font's height at dpi for GCPFontSize (0: the GUI font's height).
int GcpFontHeight(int fontSize, int guiHeight, int dpi);

void RegisterGcpDrawers(PaintDrawers& table);
