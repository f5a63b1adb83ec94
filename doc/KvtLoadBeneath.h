// Loading a document from a file the road holds open: the document reads the
// very file the road checked, and what it finds beside it, beneath the road's
// folder descriptor (by the road's name "/proc/self/fd/<folder>/<name>"), and
// then takes the name it was found as for its own.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

class HxProgress;
class HxRoadFile;
class KvtBase;

// Loads `doc` from `checked` (a read the road opened), found as `path`; false
// when `checked` is not open or the load fails. Afterwards its path, last read
// path and file stamp are `path`'s and its home the folder the road held. The
// names it keeps of files found beside it begin with the road's folder name
// (KvtRoadFolderName) until their owner gives them back (a project:
// KvtPrjLoadBeneath).
BOOL KvtLoadBeneath(KvtBase& doc, const HxRoadFile& checked, const std::u16string& path, int* error = nullptr,
                    HxProgress* progress = nullptr);

// The road's folder name of `checked` with its separator ("/proc/self/fd/<folder>/"),
// and the folder of `path` as it is written, with its separator: the two
// beginnings a name found beside a document loaded beneath the road is
// taken from and back to.
std::u16string KvtRoadFolderName(const HxRoadFile& checked);
std::u16string KvtWrittenFolderOf(const std::u16string& path);
