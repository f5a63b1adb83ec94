/*
 * Exercises the growable array and its string variant: sizing, bounds checks, set operations,
 * sorting, point statistics and conversion between point kinds. The set operations come in two
 * families that differ in their results: the linear ones keep order and duplicates, while the ones
 * ending in Set leave distinct values. Small helpers build arrays from lists and copy them out to
 * vectors, so that a whole result can be compared at once.
 */
#include "util/HxArray.h"
#include "util/HxStringArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

template <class T>
HxArray<T> Make(std::initializer_list<T> values) {
  HxArray<T> a;
  for (const T& v : values) a.Add(v);
  return a;
}

// Copies into a std::vector, which has the == that the whole-array checks need.
template <class T>
std::vector<T> Items(const HxArray<T>& a) {
  return std::vector<T>(a.GetData(), a.GetData() + a.GetSize());
}

HxStringArray Strings(std::initializer_list<std::u16string> values) {
  HxStringArray a;
  for (const auto& v : values) a.Add(v);
  return a;
}

// A plain struct with no link to the library's point types: bounds and averages must work on the
// members alone.
struct P3 {
  double x, y, z;
};
// The same without z and with int members, so the bounds code must also accept a point of two
// coordinates.
struct P2 {
  int x, y;
};

using D = std::vector<double>;

}  // namespace

TEST(HxArray, BaseInterfaceKeepsAndZeroFills) {
  HxArray<int> a = Make({1, 2, 3});
  a.SetSize(5);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 3, 0, 0}));
  a.SetSize(2);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 2}));
  // Add returns the index of the new element, which is the old size.
  EXPECT_EQ(a.Add(7), 2);
  // Index 5 lies past the end of three elements, so indexes 3 and 4 are created as zeros.
  a.SetAtGrow(5, 9);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 2, 7, 0, 0, 9}));
  a.RemoveAt(1, 2);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 0, 0, 9}));
  // Copying an array onto itself must not clear it first.
  a.Copy(a);
  EXPECT_EQ(a.GetSize(), 4);
  a.RemoveAll();
  EXPECT_EQ(a.GetSize(), 0);
}

TEST(HxArray, AccessOutsideTheArrayThrows) {
  HxArray<int> a = Make({1, 2});
  EXPECT_THROW(a.ElementAt(2), std::out_of_range);
  EXPECT_THROW(a[-1], std::out_of_range);
  // The start index is valid, but two elements from index 1 reach past the end; the whole range is
  // checked.
  EXPECT_THROW(a.RemoveAt(1, 2), std::out_of_range);
  EXPECT_THROW(a.RemoveAt(0, -1), std::out_of_range);
  HxArray<double> empty;
  // Rotating needs an element to move, so an empty array throws here, unlike Reverse.
  EXPECT_THROW(empty.RotateLeft(), std::out_of_range);
  EXPECT_THROW(empty.RotateRight(), std::out_of_range);
}

// Union appends those values of the other array that are not yet in this one, repeats included:
// {1} with {2, 2, 1} gives {1, 2, 2}. The last case shows that 0.0 and -0.0 match.
TEST(HxArray, LinearSetOperationsKeepOrderAndDuplicates) {
  struct Case {
    const char* op;
    D self, other, expected;
  };
  const Case cases[] = {
      {"Intersect", {1, 2, 2, 3}, {2}, {2, 2}},
      {"Subtract", {1, 2, 2, 3}, {2}, {1, 3}},
      {"Union", {1}, {2, 2, 1}, {1, 2, 2}},
      {"Xor", {1, 2, 2}, {2, 3, 3}, {1, 3, 3}},
      {"Intersect", {1, 2}, {}, {}},
      {"Subtract", {1, 2, 1}, {}, {1, 2, 1}},
      {"Intersect", {0.0, 1}, {-0.0}, {0.0}},
  };
  for (const auto& c : cases) {
    HxArray<double> a, b;
    for (double v : c.self) a.Add(v);
    for (double v : c.other) b.Add(v);
    std::string op = c.op;
    if (op == "Intersect") a.Intersect(b);
    if (op == "Subtract") a.Subtract(b);
    if (op == "Union") a.Union(b);
    if (op == "Xor") a.Xor(b);
    EXPECT_EQ(Items(a), c.expected) << op;
  }
}

TEST(HxArray, HashSetOperationsGiveDistinctValues) {
  HxArray<double> a = Make({1.0, 2.0, 2.0, 3.0});
  a.IntersectSet(Make({2.0}));
  EXPECT_EQ(Items(a), (D{2}));

  HxArray<int> u = Make({1, 1});
  u.UnionSet(Make({2}));
  ASSERT_EQ(u.GetSize(), 2);
  // Only distinctness is checked for the int union, not the order of the two values.
  EXPECT_NE(u[0], u[1]);

  HxArray<double> x = Make({1.0, 2.0, 2.0});
  x.XorSet(Make({2.0, 3.0, 3.0}));
  EXPECT_EQ(Items(x), (D{1, 3}));

  HxArray<double> s = Make({1.0, 1.0, 2.0});
  // Subtracting nothing still collapses the duplicates: {1, 1, 2} shrinks to two values.
  s.SubtractSet(HxArray<double>());
  EXPECT_EQ(s.GetSize(), 2);
  s.IntersectSet(HxArray<double>());
  EXPECT_EQ(s.GetSize(), 0);

  // 0.0 and -0.0 are equal but differ in their bits, so a hash taken from the raw bytes would keep
  // both.
  HxArray<double> z = Make({0.0, -0.0});
  z.UnionSet(HxArray<double>());
  EXPECT_EQ(z.GetSize(), 1);

  HxArray<double> q = Make({3.0, 1.0, 3.0, 2.0});
  // Unique sorts as well as removing repeats.
  q.Unique();
  EXPECT_EQ(Items(q), (D{1, 2, 3}));
}

// NaN is not equal to itself, so intersecting drops it even when both arrays hold one. Sorting
// needs an explicit rule for it, because a plain < gives no consistent order once NaN is present.
TEST(HxArray, NanMatchesNothingAndSortsLast) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  HxArray<double> a = Make({nan, 1.0});
  a.Intersect(Make({nan, 1.0}));
  EXPECT_EQ(Items(a), (D{1}));
  HxArray<double> s = Make({3.0, nan, 1.0, nan, 2.0});
  s.Sort();
  EXPECT_EQ(s[0], 1.0);
  EXPECT_EQ(s[2], 3.0);
  EXPECT_TRUE(std::isnan(s[3]) && std::isnan(s[4]));
}

TEST(HxArray, BoundsAndAverageOfPoints) {
  HxArray<P3> pts;
  pts.Add({1, 5, 0});
  pts.Add({3, 2, 7});
  // The starting 9s are larger than most coordinates; hi.x still comes out as 3, so the old
  // contents are overwritten, not merged in.
  P3 lo{9, 9, 9}, hi{9, 9, 9};
  pts.GetBounds(lo, hi);
  EXPECT_EQ(lo.x, 1);
  EXPECT_EQ(lo.y, 2);
  EXPECT_EQ(lo.z, 0);
  EXPECT_EQ(hi.x, 3);
  EXPECT_EQ(hi.y, 5);
  EXPECT_EQ(hi.z, 7);

  HxArray<P2> empty;
  P2 a{4, 4}, b{5, 5};
  // An empty array has no bounds, and both outputs keep their values.
  empty.GetBounds(a, b);
  EXPECT_EQ(a.x, 4);
  EXPECT_EQ(b.y, 5);

  HxArray<P3> avg;
  avg.Add({0, 0, 0});
  avg.Add({2, 4, 6});
  P3 zero{0, 0, 0};
  avg.GetAverage(zero);
  EXPECT_EQ(zero.y, 2);
  // The argument is the start of the sum, not just an output: x is (2 + 0 + 2) / 2 = 2 and y is (2
  // + 0 + 4) / 2 = 3. Pass zeros to get the plain mean.
  P3 two{2, 2, 2};
  avg.GetAverage(two);
  EXPECT_EQ(two.x, 2);
  EXPECT_EQ(two.y, 3);
  EXPECT_EQ(two.z, 4);

  HxArray<double> d = Make({4.0, -1.0, 2.0});
  double mn = 0, mx = 0;
  d.GetBounds(mn, mx);
  EXPECT_EQ(mn, -1.0);
  EXPECT_EQ(mx, 4.0);
}

TEST(HxArray, RotateAndReverse) {
  HxArray<double> a = Make({1.0, 2.0, 3.0});
  a.RotateLeft();
  EXPECT_EQ(Items(a), (D{2, 3, 1}));
  a.RotateRight();
  a.RotateRight();
  EXPECT_EQ(Items(a), (D{3, 1, 2}));
  a.Reverse();
  EXPECT_EQ(Items(a), (D{2, 1, 3}));
  HxArray<double> one = Make({5.0});
  one.RotateLeft();
  one.Reverse();
  EXPECT_EQ(Items(one), (D{5}));
  HxArray<double> none;
  none.Reverse();
  EXPECT_EQ(none.GetSize(), 0);
}

TEST(HxStringArray, SetOperationsAreCaseSensitive) {
  HxStringArray a = Strings({u"abc", u"x"});
  a.Intersect(Strings({u"ABC", u"x"}));
  ASSERT_EQ(a.GetSize(), 1);
  EXPECT_EQ(a[0], u"x");
  HxStringArray u = Strings({u"b", u"a", u"b"});
  u.Unique();
  ASSERT_EQ(u.GetSize(), 2);
  EXPECT_EQ(u[0], u"a");
  EXPECT_EQ(u[1], u"b");
}

TEST(HxStringArray, SortDescendingOnlyForOne) {
  // Only the value 1 selects descending order; 2 and -1 sort upward like 0.
  for (int arg : {0, 2, -1, 1}) {
    HxStringArray s = Strings({u"b", u"c", u"a"});
    s.Sort(arg);
    if (arg == 1) {
      EXPECT_EQ(s[0], u"c");
      EXPECT_EQ(s[2], u"a");
    } else {
      EXPECT_EQ(s[0], u"a") << arg;
      EXPECT_EQ(s[2], u"c") << arg;
    }
  }
}

TEST(HxStringArray, SortUsesCollationNotCodeUnits) {
  // By code units "B" < "a"; by collation "a" < "B".
  HxStringArray s = Strings({u"B", u"a"});
  s.Sort();
  EXPECT_EQ(s[0], u"a");
}

// Conversion to integer points rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
TEST(HxArray, CopyToConvertsPointKinds) {
  HxArray<_FPOINT> f;
  f.Add(_FPOINT(2.5, -2.5, 0.49));
  HxArray<_LPOINT> l;
  f.CopyTo(l);
  ASSERT_EQ(l.GetSize(), 1);
  EXPECT_EQ(l[0].x, 3);
  EXPECT_EQ(l[0].y, -3);
  EXPECT_EQ(l[0].z, 0);

  HxArray<_FPOINT2D> two;
  f.CopyTo(two);
  EXPECT_EQ(two[0].y, -2.5);

  HxArray<_FPOINT> back;
  back.Add(_FPOINT(0, 0, 9));
  two.Add(_FPOINT2D(1, 1));
  // The source has no z, so only x and y are written, and the target grows from one element to
  // two.
  two.CopyTo(back);
  ASSERT_EQ(back.GetSize(), 2);
  EXPECT_EQ(back[0].z, 9);  // kept
  EXPECT_EQ(back[1].z, 0);  // new element

  HxArray<_FPOINT> wide;
  l.CopyTo(wide);
  EXPECT_EQ(wide[0].x, 3.0);
}

// The argument can refer to storage that Add is about to replace. The new element must therefore
// be made before the old block is released, or it would be read from freed memory.
TEST(HxArray, AddingAnElementOfTheSameArrayWhileItGrows) {
  HxArray<std::u16string> a;
  a.Add(u"a long enough text to live on the heap, not in the string object");
  for (int i = 0; i < 100; ++i) a.Add(a[0]);  // every few adds reallocate
  ASSERT_EQ(a.GetSize(), 101);
  EXPECT_EQ(a[100], a[0]);
}
