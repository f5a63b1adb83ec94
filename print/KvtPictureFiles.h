// Files that picture data name. A stored path is found again with
// HxSearchFile against the referring document and kept only when the file it
// leads to lies in that document's folder tree or below one of the search
// folders: stored data never reach other files of the system. Web addresses
// are handed on unchanged to the download road of the content loader.
#pragma once

#include <string>

// The path to use for `stored`, or an empty text when it is refused (a ".."
// step, another scheme than http or https, a file outside the allowed folders).
// *folder is the allowed folder the file was found below (canonical system
// path), for the loader to open the file beneath it (HxRoadOpenInside); empty
// for a web address or a relative name kept as it is.
std::u16string KvtPictureResolvePath(const std::u16string& stored, const std::u16string& basePath,
                                     std::string* folder = nullptr);

// Whether one of the path's steps (either separator) is "..".
bool KvtPathHasParentStep(const std::u16string& path);

// Whether `path` lies in the folder tree of `folder` (both made absolute,
// either separator, case ignored as on the original file system).
bool KvtPathIsBelow(const std::u16string& path, const std::u16string& folder);

// The extension the content loader goes by: from the last "." to the end,
// when that dot is not the first character and the text is shorter than 256
// characters; otherwise empty.
std::u16string KvtPictureExtension(const std::u16string& path);
