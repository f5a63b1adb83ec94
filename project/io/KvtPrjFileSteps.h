// The steps of the project's file entry points that reach the project's own
// state: the path maps a save with a path map swaps in, and the title the
// XML reader stores without marking the project. Only the entry points of
// project/io/ call them; the project names this struct a friend.
#pragma once

#include <string>
#include <vector>

#include "project/KvtMgr.h"

struct KvtPrjFileSteps {
  // Both path maps become `pairs` (stored name, actual path).
  static void SetPathMaps(KvtMgr& project, const std::vector<std::u16string>& pairs) {
    project.m_SavePathMap = pairs;
    project.m_LoadPathMap = pairs;
  }
  static void ClearSavePathMap(KvtMgr& project) { project.m_SavePathMap.clear(); }
  // The title as stored: no folder renamed, the project not marked.
  static void SetStoredTitle(KvtMgr& project, const std::u16string& title) { project.m_strTitle = title; }
};
