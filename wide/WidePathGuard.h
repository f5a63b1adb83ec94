// Which files the wide-area background may open: the paths of catalogue
// entries and of slot entries come from project data, so on the server they
// are confined (to the project's folder tree and the configured data
// folders) by the guard start-up installs. Names beginning with "@" are
// memory layers and are never opened. The stores and TIFFs the catalogue
// keeps open are opened by the opener start-up installs beside the guard:
// the road opens the file beneath the folder it checked, and the reader
// reads the road's name of that very file.
#pragma once

#include <string>

#include "util/HxRoad.h"

class KvtMgr;

using WidePathGuard = bool (*)(const std::u16string& path, KvtMgr* project);

// Start-up only: the guard every later open asks (null: every path may be opened).
void SetWidePathGuard(WidePathGuard guard);
// 1 when the path is not empty, not a memory layer's name and the guard allows it.
int WidePathAllowed(const std::u16string& path, KvtMgr* project);

// Opens a file the guard allows for reading, beneath the allowed folder
// (HxRoadOpen); not open when refused.
using WideFileOpener = HxRoadFile (*)(const std::u16string& path, KvtMgr* project);

// Start-up only: the opener of every later WideOpenFile (null: files are opened by their names).
void SetWideFileOpener(WideFileOpener opener);
// The name a reader opens for `path`: the road's name of the file the opener
// opened (held in *road, which the reader keeps for as long as it reads), or
// without an opener the path as it is. Empty when refused.
std::u16string WideOpenFile(const std::u16string& path, KvtMgr* project, HxRoadFile* road);
