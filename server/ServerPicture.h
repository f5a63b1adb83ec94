// A picture the server made, dropped once it is encoded: its pixels go back
// to the process's kept blocks for the next picture (WinBlockPool.h) and its
// share of the picture memory (PictureBudget.h) to the budget.
#pragma once

#include <memory>

#include "image/PictureBudget.h"

class KvtImage;

struct ServerPictureDrop {
  mutable PictureMemoryHold memory;
  void operator()(KvtImage* image) const;
};
using ServerPicture = std::unique_ptr<KvtImage, ServerPictureDrop>;
