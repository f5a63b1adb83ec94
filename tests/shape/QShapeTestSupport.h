// Helpers of the quick-shape tests: sets read from texts, their written
// forms, elements with pinned identities and a pinned clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shape/QShape.h"
#include "util/HxMemFile.h"
#include "util/HxXmlWriter.h"

namespace qshape_test {

inline int64_t QsPinnedClock() { return 0x5F000000; }

// Pins the element clock for a test's scope.
struct QsClockPin {
  QsClockPin() { QShapeSetClock(&QsPinnedClock); }
  ~QsClockPin() { QShapeSetClock(nullptr); }
};

inline std::unique_ptr<KvtQShape> QsReadSet(const std::string& text) {
  auto set = std::make_unique<KvtQShape>();
  HxMemFile file;
  file.Write(text.data(), static_cast<unsigned>(text.size()));
  file.SeekToBegin();
  EXPECT_TRUE(set->ReadBinary(&file, nullptr, nullptr)) << text;
  return set;
}

// The set's document without its last line (the local time it was written).
inline std::string QsWrittenBody(KvtQShape& set) {
  HxMemFile file;
  EXPECT_TRUE(set.WriteBinary(&file, nullptr, nullptr));
  std::string text(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
  const size_t last = text.rfind("<!-- Generated on ");
  EXPECT_NE(last, std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  return last == std::string::npos ? text : text.substr(0, last);
}

inline std::string QsElementXml(const QShapeElm& e, const _FRECT* box = nullptr) {
  HxMemFile file;
  HxXmlWriter writer;
  writer.SetFile(&file);
  e.WriteXml(writer, 0, box);
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
}

template <class T>
std::unique_ptr<T> QsPinned(int type, int64_t uid) {
  auto e = std::make_unique<T>();
  e->Type = type;
  e->uID = uid;
  e->uTm = 0x100;
  return e;
}

inline std::unique_ptr<QShapeV> QsLine(int type, int64_t uid, std::vector<_FPOINT> points) {
  auto v = QsPinned<QShapeV>(type, uid);
  v->Points = std::move(points);
  return v;
}

inline std::unique_ptr<QShapeS> QsSpot(int type, int64_t uid, double x, double y) {
  auto s = QsPinned<QShapeS>(type, uid);
  s->Pos = _FPOINT(x, y);
  return s;
}

}  // namespace qshape_test
