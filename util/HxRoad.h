// The one road to outside resources. Every file the system opens by a stored
// or given name, every output file written by a given name and every outside
// program (util/HxRoadProgram.h) goes through here; every URL fetch goes
// through the road's fetch entry (util/net/HxRoadFetch.h), the one user of
// the libcurl client (platform/inet). The drive map is HxOsPath's
// (util/HxOsPath.h), the road's first step.
//
// The confinement rule: a name resolves to a system path, and that path
// (links and ".." resolved) must lie inside one of the folders the caller's
// purpose allows:
//   read a member     the project's folder tree, a data folder
//   read a picture    the project's folder tree, a data folder, the object's
//                     TempFolder, the module folder
//   write a project   the project's folder tree
//   write a picture   the project's folder tree, the object's TempFolder
//   write a print     the project's folder tree, the object's TempFolder
//   a module file     the module folder
// The project's folder tree is the folder of the place's anchor file (the
// project's or the document's own file) and everything below it. Data
// folders are the folders the administrator configured: the folders drives
// and shares are mapped to, the search folders and "SvApp" "DataFolders".
// A relative name is taken against the anchor's folder; with no anchor it is
// refused (the process's current folder is no document's folder).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class HxRoadPurpose {
  kReadMember,
  kReadPicture,
  kWriteProject,
  kWritePicture,
  kWritePrint,
  kModuleFile,
};

// What a caller knows of where its names belong.
struct HxRoadPlace {
  // The project's (or document's) own file; empty when it has none.
  std::u16string anchor;
  // The object's TempFolder; empty when it has none.
  std::u16string tempFolder;
};

// Why a name was refused.
enum HxRoadRefusal {
  kHxRoadOk = 0,
  kHxRoadEmpty,
  kHxRoadUnanchored,  // relative, with nothing to anchor it
  kHxRoadScheme,      // a URL or another scheme where a file was meant
  kHxRoadUnmapped,    // the drive map refused it (unmapped drive, device path, too long)
  kHxRoadOutside,     // outside every folder the purpose allows
  kHxRoadNotRegular,  // not a regular file
  kHxRoadTooLarge,    // over the size cap
};

// The canonical system path the name reaches for the purpose (it need not
// exist yet: its last missing parts are kept as written); empty when the
// name is refused, with the reason in *refusal.
std::string HxRoadResolve(std::u16string_view name, HxRoadPurpose purpose, const HxRoadPlace& place,
                          int* refusal = nullptr);
// Whether an already mapped system path lies inside a folder the purpose
// allows for the place (links and ".." resolved first).
bool HxRoadAllows(const std::string& systemPath, HxRoadPurpose purpose, const HxRoadPlace& place);
// The folders the purpose allows for the place, canonical, without a trailing "/".
std::vector<std::string> HxRoadFolders(HxRoadPurpose purpose, const HxRoadPlace& place);

// The one containment test: whether the system path lies strictly inside the
// folder, both with links and ".." resolved (a missing tail kept as written).
// False when either is empty or cannot be resolved.
bool HxRoadInside(const std::string& systemPath, const std::string& systemFolder);
// The same for stored names: whether `file` lies inside the folder of the
// file `anchor` (the anchor's folder tree).
bool HxRoadInsideTree(std::u16string_view file, std::u16string_view anchor);
// The canonical form of a system path (links and ".." resolved, a missing
// tail kept as written); empty when it cannot be made.
std::string HxRoadCanonical(const std::string& systemPath);

// The name of a document given by its caller, not stored in a document: a
// project named on a command line or by a page's DataPath and DataFileName.
// A relative one is taken against the process's current folder, here and
// explicitly (the opener refuses relative names); any other comes back as it is.
std::u16string HxRoadCallerName(std::u16string_view name);

// Opens an existing regular file for reading (never a device, pipe or
// folder); the descriptor, or -1 with the reason in *refusal. A cap of 0
// takes "Road" "MaxReadMB" (default 4096).
int HxRoadOpenRead(const std::string& systemPath, uint64_t maxBytes = 0, int* refusal = nullptr);
// The read cap in bytes from the settings.
uint64_t HxRoadReadCap();
