// The background map's KML link layers (draw code 41, after the web tiles):
// every visible link of the project's background-map document, from the
// last to the first. A BBOX query link draws the ground overlays of the
// answer for the view's box; a file link follows its nested network links
// and, when they draw nothing, draws its own ground overlays. A link that
// drew something hands its screen overlays to the paint and its name to the
// series title.
#pragma once

#include <string>

#include "util/HxRecords.h"

class KvtCJBK;
class PaintDrawers;
struct PaintDrawArgs;

// The address a BBOX query link asks for the view box (degrees).
std::u16string KmlBboxRequest(const std::u16string& url, const _FRECT& view);
// Draws the links of the document for the view box in degrees (the paint
// already in longitude and latitude); 1 when at least one drew something.
int DrawCjbkKmlLinks(const PaintDrawArgs& a, KvtCJBK& bk, const _FRECT& view);
void DrawKmlLinkLayers(const PaintDrawArgs& a);
void RegisterKmlLinkDrawers(PaintDrawers& table);
