// The writer of the XML project description's <KvtProject> body.
#pragma once

#include "platform/win/WinTypes.h"

class HxProgress;
class HxXmlWriter;
class KvtMgr;

// Writes the <KvtProject> element at `depth`: the title and memo, the layers
// and tables with their folder trees, the render parameters, display modes
// and palette (unless the writer's map says "NoRenderParams", "NoDispMode",
// "NoSysPal"), the settings and later subsystems, the pictures and print
// layouts, the script, the area map and quick shapes (unless "NoData"), and
// the background projects by path. FALSE without a writer.
BOOL KvtPrjWriteXml(KvtMgr& project, HxXmlWriter* writer, int depth, HxProgress* progress);
