// Which files the wide-area background may open: the paths of catalogue
// entries and of slot entries come from project data, so on the server they
// are confined (to the project's folder tree and the configured data
// folders) by the guard start-up installs. Names beginning with "@" are
// memory layers and are never opened.
#pragma once

#include <string>

class KvtMgr;

using WidePathGuard = bool (*)(const std::u16string& path, KvtMgr* project);

// Start-up only: the guard every later open asks (null: every path may be opened).
void SetWidePathGuard(WidePathGuard guard);
// 1 when the path is not empty, not a memory layer's name and the guard allows it.
int WidePathAllowed(const std::u16string& path, KvtMgr* project);
