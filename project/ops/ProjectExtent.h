// The project's extent and coordinate frames, measured over its layers (in
// the current layer's coordinates), its elevation project, its catalogue
// images and its sub-projects; and the root layer built from that frame.
#pragma once

#include "project/KvtFolder.h"

class KvtLayer;
class KvtMgr;
struct HxRotRect;
struct _COORDINFO;

// The title of the root layer: the layer that stands for the whole project.
inline constexpr const char16_t* kPrjRootLayerTitle = u"@RootLayer";

// BuildRootLayer's modes: keep a root layer that is there, or make it anew.
inline constexpr int kPrjRootLayerKeep = 2;
inline constexpr int kPrjRootLayerRemake = 3;

// The extent of the current layer and the visible layers of `folder` in the
// current layer's coordinates (angle 0); 0 without a current layer or a
// folder, the output unchanged.
int KvtPrjFolderArea(KvtMgr& project, const KvtFolder<KvtLayer>* folder, HxRotRect& out);
// The frame that covers the current layer and the visible layers of
// `folder` of a matching type; 0 when no layer counted.
int KvtPrjFolderCoordInfo(KvtMgr& project, const KvtFolder<KvtLayer>* folder, _COORDINFO& out);
// The layers' frame grown by the elevation project, the catalogue images
// and the sub-projects; with `setAside` the root layer does not count (it is
// taken out for the measure and put back, the modified flag kept).
int KvtPrjCoordInfo(KvtMgr& project, _COORDINFO& out, int setAside);
// Mode kPrjRootLayerKeep or kPrjRootLayerRemake: the root layer added from
// the project's frame when there is none (or made anew); other modes 0. The
// project's modified flag is kept when it was clear.
int KvtPrjBuildRootLayer(KvtMgr& project, int mode);
