// A project of the export tests: a display mode made the project's own, its
// flags set by the caller.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"

// set(_DISPFLAGS&) is called for the foreground and the background flags.
template <class SetFlags>
void UseTestDispMode(KvtMgr& project, const char16_t* title, SetFlags set) {
  auto mode = std::make_unique<KvtDispMode>();
  mode->SetTitle(title);
  for (_DISPFLAGS* f : {&mode->GetModeRecord()->Foreground, &mode->GetModeRecord()->Background}) set(*f);
  KvtDispMode* m = mode.get();
  project.AddDispMode(mode.release(), 1);
  project.SetDispMode(m);
}

// set(_DISPMODE&) is called for the mode record of a display mode made the project's own.
template <class SetMode>
void UseTestModeRecord(KvtMgr& project, const char16_t* title, SetMode set) {
  auto mode = std::make_unique<KvtDispMode>();
  mode->SetTitle(title);
  set(*mode->GetModeRecord());
  KvtDispMode* m = mode.get();
  project.AddDispMode(mode.release(), 1);
  project.SetDispMode(m);
}
