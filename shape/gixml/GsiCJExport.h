// The GI XML export of a drawing layer: its elements grouped by kind and by
// equal style, one GI "layer" per group, in Shift_JIS. Characters the code
// page lacks are written as character references, and fill styles 2 and 3
// as "leftdown" and "rightdown", the names the import reads them by, so an
// export read back keeps both. The file is written whole under a temporary
// name and renamed into place.
#pragma once

#include <string>

class CJShape;

const char16_t* GiPenStyleName(int style);
const char16_t* GiBrushName(int fill);
// CJShape::WriteGiXml (path): 1 when the file was written, 0 when it cannot be made.
