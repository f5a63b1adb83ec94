// The member documents a project holds beside its layers (pictures, print
// layouts, elevation meshes and TINs, screen overlays, quick and editing
// shapes, the background tile map, the WMS and WMTS clients, the wide-area
// sets), in one include for the code that walks a project's members.
#pragma once

#include <cstdint>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/KvtBase.h"
#include "doc/KvtIdRegistry.h"
#include "draw/KvtScreenOverlay.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtTin.h"
#include "print/KvtPicture.h"
#include "print/KvtPrintInfo.h"
#include "shape/CJShape.h"
#include "shape/DKShape.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wmts/KvtWMTSclient.h"
#include "shape/QShape.h"
#include "shape/KvtEShape.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaLine.h"
