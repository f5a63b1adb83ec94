// Background images of layers as raster image documents (KvtImage): the
// factory behind KvtLayerServices::NewBkImage. Start-up installs it next to
// the image library's own hooks (KvtImageInstallHooks); tests call it too.
#pragma once

class KvtImage;
class LayerBkImageObject;

// Installs the factory; calling it again changes nothing.
void KvtLayerInstallImageHooks();

// The image document behind a background image object that the factory
// made; null for any other object.
KvtImage* LayerBkImageDocument(LayerBkImageObject* object);
