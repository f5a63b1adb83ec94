// The picture files that style entries and image documents keep beside an
// XML file ("<name>.Images"), and the hooks through which pictures are read
// and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/StyleBlock.h"

class HxXmlWriter;
class KvtBase;

// ---- pictures ------------------------------------------------------------------

// How pictures are read and written: the image library serves these on the
// service record (EngineServices::Pictures). Without them no picture loads
// and none is written.
struct KvtPictureHooks {
  // Reads the picture file by its extension into packed DIB bytes
  // (BITMAPINFOHEADER, palette, rows); false when it cannot.
  bool (*load)(const std::u16string& path, std::vector<uint8_t>& dib) = nullptr;
  // Writes packed DIB bytes to the path by its extension (".png"; ".tif" for
  // 1-bit pictures, with CCITT group 4 compression); false on failure.
  bool (*save)(const uint8_t* dib, size_t size, const std::u16string& path) = nullptr;
};
// The hooks of the service record (empty, and reported, while it has none).
KvtPictureHooks KvtGetPictureHooks();

// text with every character that is not printable, and every colon, slash,
// backslash and full stop, made an underscore; at most 1022 characters.
// Returns 1 when a character was replaced.
int MakeSafeFileName(const std::u16string& text, std::u16string& out);
// Saves a style entry's DIB as "<safe base>-<n>" in the writer's picture
// folder (PNG, or TIFF for 1 bit per pixel), n counting from 1 per base name
// and writer. The path written, or an empty text when it cannot be placed.
std::u16string WriteStylePicture(HxXmlWriter* writer, const StyleBlock& dib, const std::u16string& baseName);
// Saves the DIB under `name` (no extension) in the writer's picture folder;
// the path, or an empty text without a DIB, an output file or a folder.
std::u16string SavePictureBesideXml(HxXmlWriter* writer, const StyleBlock& dib, const std::u16string& name);
// The picture of an image document, named after the document's file (or its
// title), "-2", "-3", ... for later pictures of the same name.
std::u16string WriteImagePicture(HxXmlWriter* writer, const KvtBase& document, const StyleBlock& dib);
