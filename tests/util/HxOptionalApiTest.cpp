/*
 * Checks the wrappers around optionally loaded system functions: with the function present they
 * pass its answer on, without it they return a fixed fallback. The decimal tests work on the
 * process-wide table, the others on objects of their own, either left unloaded or loaded on the
 * spot.
 */
#include "util/HxOptionalApi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class HxOptionalApiTest : public ::testing::Test {
 protected:
  // Tests that empty the process-wide decimal table put it back.
  void TearDown() override { HxOptionalApi::Instance().Load(); }
};

}  // namespace

TEST_F(HxOptionalApiTest, DecimalTableFindsOurDecimalLibrary) {
  HxOptionalApi& api = HxOptionalApi::Instance();
  DECIMAL d{};
  // The double sum is 0.30000000000000004. The conversion to decimal rounds that tail away, so the
  // value comes back as exactly 0.3.
  ASSERT_EQ(HxVarDecFromR8(api, 0.1 + 0.2, &d), S_OK);
  double v = 0;
  ASSERT_EQ(HxVarR8FromDec(api, &d, &v), S_OK);
  EXPECT_EQ(v, 0.3);
  std::u16string text;
  ASSERT_EQ(HxVarBstrFromDec(api, &d, 0, 0, &text), S_OK);
  EXPECT_EQ(text, u"0.3");
  DECIMAL one{}, sum{};
  ASSERT_EQ(HxVarDecFromI4(api, 1, &one), S_OK);
  ASSERT_EQ(HxVarDecAdd(api, &d, &one, &sum), S_OK);
  EXPECT_EQ(HxVarDecCmp(api, &sum, &one), VARCMP_GT);  // a real answer, not the empty-table 1
  EXPECT_EQ(HxVarDecCmpR8(api, &sum, 1.3), VARCMP_EQ);
}

TEST_F(HxOptionalApiTest, EmptyDecimalTableAnswersOneAndLeavesOutputs) {
  HxOptionalApi& api = HxOptionalApi::Instance();
  // Empties the table for the whole process until TearDown loads it again.
  api.Unload();
  DECIMAL d;
  std::memset(&d, 0xAB, sizeof d);
  // The fallback 1 is not negative, so the SUCCEEDED macro would accept it; compare with S_OK to
  // learn whether the output was written.
  EXPECT_EQ(HxVarDecFromR8(api, 1.5, &d), 1);
  EXPECT_EQ(d.Hi32, 0xABABABABu);
  double v = 7;
  EXPECT_EQ(HxVarR8FromDec(api, &d, &v), 1);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(HxVarDecCmp(api, &d, &d), VARCMP_EQ);  // 1 is the automation library's "equal"
}

TEST_F(HxOptionalApiTest, UnloadedObjectGivesEveryFallback) {
  HxOptionalApi api;
  EXPECT_EQ(HxGetTickCount64(api), 0u);  // library missing: 0, not the 32-bit tick
  // -1 keeps "not available" apart from the 0 and 1 of a real attempt.
  EXPECT_EQ(HxTryEnterCriticalSection(api, nullptr), -1);
  EXPECT_EQ(HxSHCreateItemFromParsingName(api, u"C:\\x", nullptr, nullptr, nullptr), 1);
}

TEST_F(HxOptionalApiTest, LoadedObjectOnThisSystem) {
  HxOptionalApi api;
  api.Load();
  EXPECT_NE(api.m_hKernel, nullptr);
  EXPECT_NE(api.m_hOleAut, nullptr);
  EXPECT_EQ(api.m_hUser, nullptr);
  EXPECT_NE(HxGetTickCount64(api), 0u);
  // Looked up once, then -1 for good.
  EXPECT_EQ(HxTryEnterCriticalSection(api, nullptr), -1);
  EXPECT_EQ(HxTryEnterCriticalSection(api, nullptr), -1);
  // 5 is neither TRUE nor FALSE, so it shows that the fallback left the output alone.
  BOOL wow = 5;
  EXPECT_EQ(HxIsWow64Process(api, nullptr, &wow), 0);
  EXPECT_EQ(wow, 5);
  EXPECT_EQ(HxDwmIsCompositionEnabled(api), 0);
  EXPECT_EQ(HxSetFileSecurity(api, u"C:\\a.kvt", 4, nullptr), 0);
  EXPECT_EQ(HxAddAccessAllowedAceEx(api, nullptr, 2, 3, 0x1F01FF, nullptr), 0);
  EXPECT_EQ(HxSHCreateItemFromParsingName(api, u"C:\\x", nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(HxAllowDropFiles(api, nullptr), 0);
  RECT r{1, 2, 3, 4};
  EXPECT_EQ(HxGetWindowFrameRect(api, nullptr, &r), 0);
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(HxOptionalApi::FindProc(api.m_hOleAut, "VarDecFromR8"), reinterpret_cast<HxProc>(&VarDecFromR8));
  EXPECT_EQ(HxOptionalApi::FindProc(api.m_hOleAut, "NoSuchFunction"), nullptr);
}

TEST_F(HxOptionalApiTest, CpuTimesWithoutSystemTimesAreZeroAndSkipNullOutputs) {
  HxOptionalApi api;
  api.Load();
  EXPECT_EQ(HxCpuTimesBaseline(api), 0);
  // Unlike the decimal fallbacks, this one does write: the 9s become 0, and the null pointer
  // between them is skipped.
  uint64_t idle = 9, user = 9;
  EXPECT_EQ(HxCpuTimesSince(api, &idle, nullptr, &user), 0);
  EXPECT_EQ(idle, 0u);
  EXPECT_EQ(user, 0u);
}
