// Loads a project and prints its layers.
#include <cstdio>

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "util/HxWideText.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  KvtMgr project(1);
  int error = 0;
  if (!project.LoadFile(HxU16FromUtf8(argv[1]), &error)) {
    std::printf("not loaded: %d\n", error);
    return 1;
  }
  for (int i = 0; i < project.GetLayerCount(); ++i)
    std::printf("%s\n", HxUtf8FromU16(project.GetLayerAt(i)->GetTitle()).c_str());
  return 0;
}
