// Layer services standing in for a project in the search tests: the role,
// the default display mode, the aperture mode and style tables by title.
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

  RenderParams* FindRenderParams(KvtMgr*, const std::u16string& title) override {
    auto it = styles.find(title);
    return it == styles.end() ? nullptr : it->second;
  }
  void GetSearchProject(KvtMgr*, const KvtLayer&, LayerSearchProject& out) override { out = project; }

private:
  EngineServicesScope scope_;
};
