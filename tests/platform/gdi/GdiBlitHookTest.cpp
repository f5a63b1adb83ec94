/*
 * Refuses a blit through the test hook and checks that the call fails, the target stays unchanged
 * and the next blit goes through.
 */
#include <gtest/gtest.h>

#include "GdiTestCanvas.h"

namespace {

struct RefuseOnce {
  HDC dst = nullptr;
  int asked = 0;
  GdiBlitCall last{};
  static bool Hook(const GdiBlitCall& call, void* user) {
    auto* self = static_cast<RefuseOnce*>(user);
    if (call.dst != self->dst) return true;
    self->last = call;
    // The old count is tested, so the first call for dst yields false and later ones true.
    return self->asked++ > 0;
  }
};

}  // namespace

TEST(GdiBlitHook, RefusedBlitFailsAndLeavesThePictureThenBlitsRunAgain) {
  GdiTestCanvas src(4, 4), dst(8, 8);
  PatBlt(src.dc, 0, 0, 4, 4, BLACKNESS);
  RefuseOnce hook;
  hook.dst = dst.dc;
  GdiSetBlitTestHook(&RefuseOnce::Hook, &hook);
  EXPECT_FALSE(BitBlt(dst.dc, 1, 1, 4, 3, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.At(2, 2), RGB(255, 255, 255));
  EXPECT_EQ(hook.last.src, src.dc);
  EXPECT_EQ(hook.last.width, 4);
  EXPECT_EQ(hook.last.height, 3);
  EXPECT_TRUE(BitBlt(dst.dc, 1, 1, 4, 3, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.At(2, 2), RGB(0, 0, 0));
  // Removed while hook is still alive, since its address was handed to the blitter.
  GdiSetBlitTestHook(nullptr, nullptr);
  EXPECT_EQ(hook.asked, 2);
  EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 8, 8, WHITENESS));
  EXPECT_EQ(hook.asked, 2);
}
