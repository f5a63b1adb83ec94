/*
 * Looks up a layer's entry in two passes, so an exact title late in the list beats an earlier
 * entry that matches by last path part only.
 */
#include "render/paint/PaintDispMode.h"

const PaintLayerDispEntry* PaintDispMode::FindLayerDispMode(const char16_t* key) const {
  if (!key || !*key) return nullptr;
  const std::u16string k(key);
  for (const PaintLayerDispEntry& e : Layers)
    if (e.Title == k) return &e;
  if (k[0] == u'\\') return nullptr;
  for (const PaintLayerDispEntry& e : Layers) {
    const size_t cut = e.Title.rfind(u'\\');
    // A title without a backslash is compared whole; one ending in a backslash has an empty last
    // part and cannot match, as the key is not empty here.
    if ((cut == std::u16string::npos ? e.Title : e.Title.substr(cut + 1)) == k) return &e;
  }
  return nullptr;
}
