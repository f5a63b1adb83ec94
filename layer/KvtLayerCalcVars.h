// The element system variables of the calculation language for a layer's
// elements: positions, counts, links, flags, segment angles and the frame.
#pragma once

class KvtLayer;

// The value of the variable (its calculation-language code) for the element
// of the kind; 1 when the layer answers the code, 0 when it does not.
int KvtLayerElementVariable(const KvtLayer& layer, int kind, int element, int code, double* value);
