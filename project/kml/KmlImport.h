// The KML import into a project: the records a KmlReader has read become a
// new project (KmlReader::Import, defined here because it builds projects)
// and the helpers it uses.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "util/HxRecords.h"

class KvtBase;
class KvtDb;
class KvtMgr;
class KvtPicture;
struct ScaleDispControl;

// The scale denominator at which `pixels` screen pixels at 96 DPI span
// `width` degrees of longitude at `latitude` on the 6371.012 km sphere,
// rounded half away from zero.
int KmlLodScaleDenominator(int pixels, double width, double latitude);
// The control of a Region's Lod values over its box; its switch (1 set, 0 not).
int KmlScaleCtrlFromLod(int minLod, int maxLod, const _FRECT& box, ScaleDispControl& control);
// Turns the picture's four corners by `degrees` (counter-clockwise) about
// their centroid in UTM on GRS80, in the zone of the first corner's
// longitude; 0 (nothing done) for an angle of 0 or corners that do not
// convert, else 1.
int KmlRotatePicture(KvtPicture& picture, double degrees);
// The document's key "Description" from the text without its 「 and 」 marks
// (set only when something is left).
void KmlSetDescriptionKey(KvtBase& document, const std::u16string& text);
// The (first cell, second cell) pairs of the "<tr>" rows inside every
// "<table>" of the text (tags matched exactly, without attributes); at most
// `limit` pairs.
void KmlParseHtmlTable(const std::u16string& text, std::vector<std::pair<std::u16string, std::u16string>>& out,
                       size_t limit);
// Turns HTML-table descriptions of the table's "説明" field into fields: a
// String field per first-cell name met (appended the first time in this
// run), holding the second cell. The number of fields appended.
int KmlExpandHtmlDescriptions(KvtDb& table);
// The same over the node, arc, polygon and point tables of every layer; the
// layer count.
int KmlExpandProjectHtmlDescriptions(KvtMgr& project);
