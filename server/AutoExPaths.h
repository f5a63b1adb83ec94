// Files a page names that the server may create or overwrite for a
// project: only inside the project file's folder tree.
#pragma once

#include <string>

// Whether `file` lies inside the folder of the project file `project`
// (after resolving "..", links and the drive map); false when either path
// cannot be mapped.
bool AutoExInsideProjectFolder(const std::u16string& file, const std::u16string& project);

// A name a page gives for a file of the project: a relative one is taken
// relative to the project file's folder; one with a drive, a share or a
// leading separator stays as it is.
std::u16string AutoExBesideProject(const std::u16string& file, const std::u16string& project);
