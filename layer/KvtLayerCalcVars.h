// The element system variables of the calculation language for a layer's
// elements: positions, counts, links, flags, segment angles and the frame,
// the vertex function and the elements the link functions read.
#pragma once

class KvtLayer;

// The value of the variable (its calculation-language code) for the element
// of the kind; 1 when the layer answers the code, 0 when it does not.
int KvtLayerElementVariable(const KvtLayer& layer, int kind, int element, int code, double* value);
// "ArcPos" (code 150): the reported coordinate args[0] (0 X, 1 Y, 2 Z) of
// vertex args[1] of the arc (clamped to its vertices); 1 when answered.
int KvtLayerElementFunction(const KvtLayer& layer, int kind, int element, int code, const double* args,
                            double* value);
// The element a link function reads (see KvtDbOwner::GetLinkedElement).
int KvtLayerLinkedElement(const KvtLayer& layer, int kind, int element, int code, int arriving, int* linkedKind);
