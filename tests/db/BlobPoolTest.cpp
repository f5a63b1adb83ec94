/*
 * Exercises BlobPool in memory and through its file form. Blobs go in through Add or Set, which
 * hand back an index, and come out through Get as a pointer into the pool's buffer; small helpers
 * turn that pointer into vectors so that contents can be compared. The file tests write a list of
 * indexes with WriteFile and load it again with ReadFile or ReadOne. Both readers expect the head
 * at the file's current position, which is why the file is rewound after writing.
 */
#include "db/BlobPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "util/HxMemFile.h"

namespace {

// Copies the bytes out, so the result stays valid when a later Add moves the pool's buffer. A
// refused index gives an empty vector.
std::vector<uint8_t> Blob(const BlobPool& pool, uint32_t index) {
  uint32_t length = 0;
  const uint8_t* p = pool.Get(index, &length);
  return p ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>();
}

// Each byte is 7 more than the one before, modulo 256: seed 50 gives 50, 57, 64. As 7 and 256
// share no factor, the pattern repeats only after 256 bytes, so shifted contents show up.
std::vector<uint8_t> BlobPattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

std::vector<uint8_t> Bytes(const HxMemFile& f) {
  return std::vector<uint8_t>(f.GetBufferPtr(), f.GetBufferPtr() + f.GetLength());
}

}  // namespace

TEST(BlobPool, SlotArithmeticOfANewPool) {
  BlobPool pool;
  uint32_t length = 99;
  EXPECT_EQ(pool.Get(0, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(pool.Get(1, &length), nullptr);
  // Index 0 means no blob, so the first 16 bytes are taken from the start and the first Add
  // returns 1.
  EXPECT_EQ(pool.GetUsed(), 16u);

  const uint8_t bytes[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  EXPECT_EQ(pool.Add(bytes, 1), 1u);
  EXPECT_EQ(pool.GetUsed(), 32u);
  // A slot is a 4-byte length and the bytes, rounded up to 16. 12 bytes make exactly 16; 13 make
  // 17, rounded to 32, which takes the used size from 48 to 80.
  EXPECT_EQ(pool.Add(bytes, 12), 2u);
  EXPECT_EQ(pool.Add(bytes, 13), 3u);
  EXPECT_EQ(pool.GetUsed(), 80u) << "13 bytes take two slots";
  EXPECT_EQ(Blob(pool, 3), std::vector<uint8_t>(bytes, bytes + 13));
  EXPECT_EQ(pool.Add(bytes, 0), 0u);
  EXPECT_EQ(pool.Add(nullptr, 3), 0u);

  EXPECT_EQ(BlobPool::RoundUp(17), 32u);
  EXPECT_EQ(BlobPool::IndexOf(48), 3u);
  EXPECT_EQ(BlobPool::OffsetOf(5), 80u);
}

TEST(BlobPool, SetKeepsTheSlotForAShorterBlobAndMovesALongerOne) {
  BlobPool pool;
  const std::vector<uint8_t> ten = BlobPattern(10, 1), six = BlobPattern(6, 50), eight = BlobPattern(8, 90);
  const uint32_t i = pool.Add(ten.data(), 10);
  EXPECT_EQ(pool.Set(i, six.data(), 6), i);
  EXPECT_EQ(Blob(pool, i), six);
  // The slot now records 6 bytes: 8 no longer fit it.
  const uint32_t j = pool.Set(i, eight.data(), 8);
  // The 16-byte slot has room for 12 bytes, yet the recorded length of 6 is the limit, so the 8
  // bytes go to a fresh slot.
  EXPECT_NE(j, i);
  EXPECT_EQ(Blob(pool, j), eight);
  EXPECT_EQ(Blob(pool, i), six) << "the old slot stays behind";
  EXPECT_EQ(pool.Set(j, nullptr, 0), 0u);
  EXPECT_EQ(pool.Set(0, six.data(), 6), j + 1) << "no previous slot: added";
}

TEST(BlobPool, AddingBytesOfThePoolItselfWhileGrowing) {
  BlobPool pool;
  const std::vector<uint8_t> big = BlobPattern(200, 3);
  const uint32_t first = pool.Add(big.data(), 200);
  while (pool.GetUsed() + 208 < pool.GetSize()) pool.Add(big.data(), 1);
  uint32_t length = 0;
  // The source now points into the pool's own buffer, which is nearly full. If Add moves the
  // buffer to make room for the 208 bytes of the new slot, it must still copy from valid memory.
  const uint8_t* inside = pool.Get(first, &length);
  const uint32_t copy = pool.Add(inside, length);
  EXPECT_EQ(Blob(pool, copy), big);
}

TEST(BlobPool, GetRefusesASlotWhoseLengthRunsPastTheUsedBytes) {
  BlobPool pool;
  const uint8_t b[4] = {1, 2, 3, 4};
  const uint32_t i = pool.Add(b, 4);
  const uint32_t huge = 1000;
  // Overwrites the slot's length word. The pool has used 32 bytes, so 1000 bytes starting at
  // offset 20 would end far outside them.
  std::memcpy(pool.GetBuffer() + BlobPool::OffsetOf(i), &huge, 4);
  uint32_t length = 7;
  EXPECT_EQ(pool.Get(i, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(pool.Get(1000), nullptr);
}

TEST(BlobPool, FileRoundTrip) {
  BlobPool pool;
  const std::vector<uint8_t> zeroFirst = {0, 0, 7, 0};
  const std::vector<uint8_t> large = BlobPattern(70000, 5);  // longer than the work buffer
  const std::vector<uint8_t> small = BlobPattern(3, 9);
  // Indexes 0 and 12345 name no blob, the latter because its offset 197520 lies past the used
  // bytes. Each still gets a record, so positions in the list match on reading.
  std::vector<uint32_t> indexes = {pool.Add(zeroFirst.data(), 4), 0, pool.Add(large.data(), 70000),
                                   pool.Add(small.data(), 3), 12345};
  HxMemFile file;
  EXPECT_EQ(pool.WriteFile(&file, indexes.data(), 5), 1);
  const std::vector<uint8_t> b = Bytes(file);
  int32_t head[4];
  std::memcpy(head, b.data(), 16);
  EXPECT_EQ(head[0], 64);
  EXPECT_EQ(head[1], 0);
  EXPECT_EQ(head[2], 5);
  // Records are packed in the file, without the rounding to 16 used in memory: 64 + 8 + 4 + 70004
  // + 7 + 4 = 70091 bytes.
  EXPECT_EQ(b.size(), 64u + (4 + 4) + 4 + (4 + 70000) + (4 + 3) + 4);

  file.Seek(0, CFile::begin);
  BlobPool back;
  std::vector<uint32_t> read(5, 99);
  EXPECT_EQ(back.ReadFile(&file, read.data(), 5), 5);
  EXPECT_EQ(Blob(back, read[0]), zeroFirst);
  EXPECT_EQ(read[1], 0u);
  EXPECT_EQ(Blob(back, read[2]), large);
  EXPECT_EQ(Blob(back, read[3]), small);
  EXPECT_EQ(read[4], 0u) << "an index naming no blob was written as length 0";
}

TEST(BlobPool, BadHeadAndRecordsLongerThanTheFile) {
  BlobPool pool;
  const std::vector<uint8_t> a = BlobPattern(20, 1), b = BlobPattern(30, 2);
  uint32_t indexes[] = {pool.Add(a.data(), 20), pool.Add(b.data(), 30)};
  HxMemFile file;
  pool.WriteFile(&file, indexes, 2);
  std::vector<uint8_t> bytes = Bytes(file);
  {
    std::vector<uint8_t> bad = bytes;
    // The first head word holds the head's size, 64. With 65 there, both readers must stop before
    // they reach a record.
    bad[0] = 65;
    HxMemFile f(bad.data(), static_cast<unsigned>(bad.size()), 0, FALSE);
    BlobPool p;
    uint32_t read[2];
    EXPECT_EQ(p.ReadFile(&f, read, 2), 0);
    f.Seek(0, CFile::begin);
    EXPECT_EQ(p.ReadOne(&f, 0), 0u);
  }
  {
    // The second record claims 4 GB: reading stops there, nothing is allocated.
    std::vector<uint8_t> bad = bytes;
    const uint32_t huge = 0xFFFFFFF0u;
    // The first record takes 4 + 20 = 24 bytes, so the second length word is at 88. Adding 4 to
    // 0xFFFFFFF0 and rounding up to 16 wraps to 0 in 32 bits, so a size check made after that
    // arithmetic would see nothing unusual.
    std::memcpy(bad.data() + 64 + 24, &huge, 4);
    HxMemFile f(bad.data(), static_cast<unsigned>(bad.size()), 0, FALSE);
    BlobPool p;
    uint32_t read[2] = {7, 7};
    EXPECT_EQ(p.ReadFile(&f, read, 2), 2);
    EXPECT_EQ(Blob(p, read[0]), a);
    EXPECT_EQ(read[1], 0u);
    f.Seek(0, CFile::begin);
    BlobPool q;
    EXPECT_EQ(q.ReadOne(&f, 1), 0u);
  }
}

TEST(BlobPool, ReadOneLoadsRecordAfterRecordInOneSlot) {
  BlobPool pool;
  std::vector<uint32_t> indexes;
  std::vector<std::vector<uint8_t>> blobs;
  for (int i = 0; i < 6; ++i) {
    blobs.push_back(BlobPattern(40 - i, static_cast<uint8_t>(i)));  // never longer than the one before
    indexes.push_back(pool.Add(blobs.back().data(), static_cast<uint32_t>(blobs.back().size())));
  }
  HxMemFile file;
  pool.WriteFile(&file, indexes.data(), 6);

  BlobPool reader;
  uint64_t used = 0;
  for (int n : {0, 1, 2, 3, 4, 5}) {
    // ReadOne starts with the head and walks to record n, so each call needs the file at its
    // beginning.
    file.Seek(0, CFile::begin);
    const uint32_t i = reader.ReadOne(&file, n);
    EXPECT_EQ(Blob(reader, i), blobs[n]) << n;
    if (n == 0) used = reader.GetUsed();
    // Lengths fall from 40 to 35, so each record fits the length recorded by the one before. A
    // longer one would need a new slot and raise the used size.
    EXPECT_EQ(reader.GetUsed(), used) << "the slot of the last record is reused";
  }
  file.Seek(0, CFile::begin);
  // Record 2 has 38 bytes, more than the 35 now in the slot, so only the contents are compared
  // here.
  EXPECT_EQ(Blob(reader, reader.ReadOne(&file, 2)), blobs[2]);
  EXPECT_EQ(reader.ReadOne(&file, 6), 0u);
}
