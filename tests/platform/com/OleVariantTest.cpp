// SAFEARRAY and VARIANT basics of the automation layer.
#include <gtest/gtest.h>

#include "platform/com/OleVariant.h"

namespace {

TEST(OleVariant, VectorBoundsAndData) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 1, 5);
  ASSERT_TRUE(psa);
  // A vector has one dimension and its bounds are inclusive: five elements from lower bound 1 end
  // at 1 + 5 - 1 = 5.
  EXPECT_EQ(SafeArrayGetDim(psa), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(psa), 4u);
  LONG lo = 0, hi = 0;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 5);
  // Dimensions are numbered from 1, so asking a vector for dimension 2 must fail.
  EXPECT_NE(SafeArrayGetLBound(psa, 2, &lo), S_OK);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  static_cast<LONG*>(data)[4] = 42;  // zeroed and writable to its last element
  // SafeArrayAccessData holds a lock, and a refused destroy leaves the array intact, so the unlock
  // and second destroy below still work.
  EXPECT_NE(SafeArrayDestroy(psa), S_OK);  // locked
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(OleVariant, TwoDimensionsAreStoredRightmostFirst) {
  SAFEARRAYBOUND bounds[2] = {{3, 0}, {4, 10}};  // [0..2][10..13]
  SAFEARRAY* psa = SafeArrayCreate(VT_UI1, 2, bounds);
  ASSERT_TRUE(psa);
  // The rightmost bound {4, 10} lands in rgsabound[0], while SafeArrayGetLBound counts from the
  // left and finds it as dimension 2.
  EXPECT_EQ(psa->rgsabound[0].cElements, 4u);
  LONG lo = 0;
  SafeArrayGetLBound(psa, 2, &lo);
  EXPECT_EQ(lo, 10);
  SafeArrayDestroy(psa);
}

TEST(OleVariant, RefusedArrays) {
  SAFEARRAYBOUND huge{0x80000000u, 0};
  // 0x80000000 elements of 8 bytes make 2^34 bytes, more than a 32-bit size can hold.
  EXPECT_EQ(SafeArrayCreate(VT_R8, 1, &huge), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &huge), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 2), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(static_cast<VARTYPE>(99), 0, 2), nullptr);
}

TEST(OleVariant, ClearFreesAnOwnedArray) {
  VARIANT v;
  // VariantClear goes by vt, so the tag must say VT_ARRAY for parray to be destroyed.
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, 16);
  EXPECT_EQ(VariantClear(&v), S_OK);  // the sanitizer reports a leak otherwise
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(v.parray, nullptr);
}

}  // namespace
