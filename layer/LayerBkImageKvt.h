// Background images of layers as raster image documents (KvtImage): the
// factory behind KvtLayerServices::NewBkImage, which start-up puts on the
// service record (EngineServices::BkImageFactory).
#pragma once

#include <memory>

class KvtImage;
class LayerBkImageObject;

// The factory: a new empty background image object holding an image document.
std::unique_ptr<LayerBkImageObject> KvtLayerNewImageBk();

// The image document behind a background image object that the factory
// made; null for any other object.
KvtImage* LayerBkImageDocument(LayerBkImageObject* object);
