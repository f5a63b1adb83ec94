// What the project library provides to the libraries below it: the project
// answers of the table and layer services (access checks, modified marks,
// lookups, item paths, unit texts), the project path that deferred documents
// resolve against, and the system-project questions of the style tables;
// beside them what the libraries below it serve one another (URL opener,
// image codecs, pictures beside XML, protected containers, archive members,
// image and table memos, ".pdf" images, background images of layers).
#pragma once

struct EngineServices;
// Puts them on a service record that start-up assembles (util/EngineServices.h),
// and sets beside it the hook of the layer that cannot read the record (the
// GDI+ image-file loader: the platform layer sits below it): the server's
// start-up and the tests' one environment both call it.
// The members that later libraries answer (formulas, ranks, search options,
// the change log, background images, multi-user tables) are added to these
// same objects, never to a second one.
void KvtProjectProvideServices(EngineServices& services);
// For a program below the server (tools, benchmarks, fuzz targets): puts them
// on the process's record once, before any document is made. Calling it
// again changes nothing.
void KvtProjectInstallServices();

class KvtDbServices;
class KvtEShapeServices;
class KvtLayerServices;
class KvtPictureServices;
// The one services object of each kind that the project installs.
KvtDbServices& KvtProjectDbServices();
KvtLayerServices& KvtProjectLayerServices();
KvtPictureServices& KvtProjectPictureServices();
KvtEShapeServices& KvtProjectEShapeServices();

class KvtDispMode;
struct LayerSearchMode;
// The element switches of a display mode that layer searches read.
void DispModeSearchSwitches(const KvtDispMode& mode, LayerSearchMode& out);
