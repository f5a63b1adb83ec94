// The triangle rectifications without the triangulation service (a library
// user who did not install it): a failure, never a blank picture.
#include <gtest/gtest.h>

#include "image/KvtImageRectify.h"
#include "image/SheetNormalizer.h"
#include "util/EngineServices.h"

#include "SheetTestKit.h"

using namespace sheettest;

namespace {

int g_missingCalls = 0;
void CountMissing(const char*) { ++g_missingCalls; }

TEST(TriangulationService, MissingServiceFailsBothTriangleRectifications) {
  // The same picture, control points and frame serve both halves of the test, so the later
  // failures can only come from taking the service away.
  ImagePtr img = PatternImage(40, 30, 24);
  const _FRECT box(500, 600, 580, 660);
  SetControlPoints(img.get(), CornerPoints(40, 30, box));
  const _COORDINFO frame = PlaneFrame(box);

  // With the service both make a picture.
  SheetRectifyContext context;
  ImagePtr warped(img->WarpByTriangles(&context, 80, 60, &frame, 0x10, nullptr, nullptr, nullptr));
  ASSERT_NE(warped, nullptr);
  // The job is set up once and run again below without the service.
  SheetNormalizer job;
  job.SetFrame(frame);
  job.SetOutputSize(80, 60);
  job.SetMethod(4);
  job.SetMethodOption(1);
  ImagePtr sheet(job.Run(img.get(), nullptr, nullptr));
  ASSERT_NE(sheet, nullptr);

  EngineServicesScope scope;
  scope.Set(&EngineServices::TriangulatePoints, nullptr);
  const EngineMissingServiceHandler saved = EngineSetMissingServiceHandler(CountMissing);
  // Counting starts here, after the successful runs, so only the three calls below can add to it.
  g_missingCalls = 0;
  int err = 0;
  EXPECT_EQ(img->WarpByTriangles(&context, 80, 60, &frame, 0x10, nullptr, &err, nullptr), nullptr);
  EXPECT_EQ(img->RectifyByMode(&context, frame, 80, 60, 4, 0x10, nullptr, &err, nullptr), nullptr);
  EXPECT_EQ(job.Run(img.get(), &err, nullptr), nullptr);
  // The handler goes back before the count is checked. The EXPECT checks above do not leave the
  // test early, so this line is reached even when one fails.
  EngineSetMissingServiceHandler(saved);
  // One report from each of the three calls: none fails silently and none reports twice.
  EXPECT_EQ(g_missingCalls, 3);
}

}  // namespace
