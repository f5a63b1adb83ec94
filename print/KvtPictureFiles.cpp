/*
 * Decides which file a stored picture path may lead to, and cuts out the extension that selects
 * its loader. KvtPictureResolvePath passes web addresses through, refuses parent steps, and tests
 * the file found against the document's folder and then the search folders. Each test is made
 * twice, on the text of the path and through the road functions, and both must agree.
 */
#include "print/KvtPictureFiles.h"

#include "util/HxArray.h"
#include "util/HxFileSearch.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace {

std::u16string Normalised(const std::u16string& path) {
  // Both sides of a comparison take this form: absolute, backslashes, no trailing separator.
  std::u16string out = HxLongPath(path.c_str());
  for (char16_t& c : out)
    if (c == u'/') c = u'\\';
  while (out.size() > 1 && out.back() == u'\\') out.pop_back();
  return out;
}

}  // namespace

bool KvtPathHasParentStep(const std::u16string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"\\/", start);
    if (end == std::u16string::npos) end = path.size();
    // Whole steps are compared: "a/../b" matches at its second step, while "a..b" does not.
    if (path.compare(start, end - start, u"..") == 0) return true;
    start = end + 1;
  }
  return false;
}

bool KvtPathIsBelow(const std::u16string& path, const std::u16string& folder) {
  if (path.empty() || folder.empty()) return false;
  const std::u16string p = Normalised(path);
  const std::u16string f = Normalised(folder);
  if (p.size() <= f.size() || !HxStartsWithNoCase(p, f)) return false;
  // The next character must be a separator: with folder "C:\data", the path "C:\database\x" has
  // "b" there and is refused.
  return p[f.size()] == u'\\';
}

std::u16string KvtPictureResolvePath(const std::u16string& stored, const std::u16string& basePath, std::string* folder) {
  if (folder) folder->clear();
  if (stored.empty()) return {};
  const int scheme = HxUrlScheme(stored.c_str());
  if (scheme == 2) return stored;
  if (scheme != 1 || KvtPathHasParentStep(stored)) return {};
  const std::u16string found = basePath.empty() ? stored : HxSearchFile(stored.c_str(), basePath.c_str());
  const std::u16string full = basePath.empty() ? found : HxCombinePath(found.c_str(), basePath.c_str());
  // Below the folder as written and as the file system has it (links and
  // ".." resolved, the road's containment): a link inside leading out is refused.
  const std::u16string documentFolder = basePath.empty() ? std::u16string() : HxPathParts(basePath.c_str()).GetFolder();
  if (!basePath.empty() && KvtPathIsBelow(full, documentFolder) && HxRoadInsideTree(full, basePath)) {
    // The canonical folder goes back to the caller, so that the later opening starts from the
    // folder tested here.
    if (folder) *folder = HxRoadCanonical(HxOsPath(documentFolder));
    return full;
  }
  CStringArray folders;
  HxGetSearchFolders(folders);
  for (int i = 0; i < folders.GetSize(); ++i)
    if (KvtPathIsBelow(full, folders[i]) && HxRoadInside(HxOsPath(full), HxOsPath(folders[i]))) {
      if (folder) *folder = HxRoadCanonical(HxOsPath(folders[i]));
      return full;
    }
  // Without a referring document a relative name stays as it is.
  if (basePath.empty() && stored[0] != u'/' && stored[0] != u'\\' && (stored.size() < 2 || stored[1] != u':'))
    return stored;
  return {};
}

std::u16string KvtPictureExtension(const std::u16string& path) {
  const size_t dot = path.rfind(u'.');
  // A leading dot is part of the name, so ".kvp" alone has no extension.
  if (dot == std::u16string::npos || dot == 0) return {};
  std::u16string ext = path.substr(dot);
  if (ext.size() >= 256) return {};
  return ext;
}
