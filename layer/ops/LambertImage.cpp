// The background image of a layer taken onto a Lambert sheet: the grid of
// control points (pixel to sheet position) becomes the image's control
// points and the triangle method of the sheet normaliser resamples it over
// their box.
#include <algorithm>
#include <memory>
#include <vector>

#include "image/KvtImage.h"
#include "image/SheetNormalizer.h"
#include "layer/ops/WholeLayerOps.h"

std::unique_ptr<KvtImage> RectifyLambertSheetImage(KvtImage& image, const std::vector<ControlPair>& points,
                                                   const _COORDINFO& sheet) {
  if (points.size() < 4 || !KvtImage::GetDib(&image)) return nullptr;
  std::vector<_BPOS> records;
  _FRECT box(points.front().R.x, points.front().R.y, points.front().R.x, points.front().R.y);
  for (const ControlPair& c : points) {
    _BPOS r{};
    r.Used = 1;
    r.Kind = 1;
    PackedPointSet(&r.P, c.P);
    PackedPointSet(&r.R, c.R);
    r.W = c.W;
    records.push_back(r);
    box.x1 = std::min(box.x1, c.R.x), box.y1 = std::min(box.y1, c.R.y);
    box.x2 = std::max(box.x2, c.R.x), box.y2 = std::max(box.y2, c.R.y);
  }
  if (!(box.x2 > box.x1) || !(box.y2 > box.y1)) return nullptr;
  image.SetControlPoints(records);
  CoordInfo frame;
  frame.SetData(sheet);
  frame.ConvertToRect(0);
  frame.SetBounds(box);
  SheetNormalizer job;
  job.SetFrame(frame.GetCoordInfo());
  job.SetOutputSize(image.GetWidth(), KvtImage::GetHeight(&image));
  job.SetMethod(4);
  int err = 0;
  std::unique_ptr<KvtImage> made(job.Run(&image, &err, nullptr));
  if (!made) return nullptr;
  // Back into the sheet's paper frame over the same box.
  CoordInfo paper;
  paper.SetData(made->GetCoordInfo());
  paper.ConvertToPaper();
  made->SetData(paper.GetCoordInfo());
  return made;
}
