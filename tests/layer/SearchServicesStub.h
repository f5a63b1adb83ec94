// Layer services standing in for a project in the search tests: the role,
// the default display mode, the aperture mode, style tables by title and
// the project's default one.
// Installed for the life of the object.
#pragma once

#include <map>
#include <string>

#include "layer/KvtLayerServices.h"
#include "util/EngineServices.h"

class SearchServicesStub : public KvtLayerServices {
public:
  SearchServicesStub() { scope_.Set(&EngineServices::Layer, this); }

  LayerSearchProject project;
  std::map<std::u16string, RenderParams*> styles;
  RenderParams* projectStyles = nullptr;  // the project's default style table

  RenderParams* FindRenderParams(KvtMgr*, const std::u16string& title) override {
    auto it = styles.find(title);
    return it == styles.end() ? nullptr : it->second;
  }
  void GetSearchProject(KvtMgr*, const KvtLayer&, LayerSearchProject& out) override { out = project; }
  RenderParams* GetProjectRenderParams(KvtMgr*) override { return projectStyles; }

private:
  EngineServicesScope scope_;
};
