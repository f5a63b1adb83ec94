// The background-image steps of the whole-layer operations: the layer's
// image document, and a made image taking its place.
#pragma once

#include <memory>
#include <string>

class KvtLayer;
class KvtImage;

// The layer's background image document, loaded when needed; null when the
// layer has none or it holds no pixels.
KvtImage* LoadBkImageDocument(KvtLayer& layer);
// The made image's pixels and frame become the layer's background image
// (path and embed flag as given); 0 when the layer has no image object.
int AdoptBkImage(KvtLayer& layer, std::unique_ptr<KvtImage> made, const std::u16string& path, int embed);
// Saves the image over `path` through a temporary file beside it, renamed
// over the old file only when the save succeeded. 1 or 0.
int SaveImageReplacing(KvtImage& image, const std::u16string& path);
