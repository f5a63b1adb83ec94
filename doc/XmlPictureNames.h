// The names under which documents' pictures are kept beside an XML file.
#pragma once

#include <cstddef>
#include <string>

class HxXmlWriter;
class KvtBase;

// Longest titles a picture of an image or a metafile document is named after.
inline constexpr size_t kMaxImageTitle = 4095;
inline constexpr size_t kMaxMetafileTitle = 259;

// The name (no folder, no extension) of a document's picture beside the XML
// file: the file name of the document's path (or raw path), else its title
// cut to `maxTitle` characters, made safe (MakeSafeFileName); "-2", "-3", ...
// after it for later pictures of the same name in one writer.
std::u16string DocumentPictureName(HxXmlWriter* writer, const KvtBase& document, size_t maxTitle);
