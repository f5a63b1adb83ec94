// Helpers of the "KvtSv1.AutoEx" and "KvtSv1.AutoRv" tests: objects made by
// ProgID and called by name, a write handle as the page host opens one, and
// a small project with a point layer and its table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AutoTestKit.h"
#include "coord/CoordInfo.h"
#include "platform/com/OleDispatch.h"

class KvtLayer;
class KvtMgr;

namespace extest {

class ExObject {
public:
  explicit ExObject(const char16_t* progId);
  ~ExObject();
  ExObject(const ExObject&) = delete;
  ExObject& operator=(const ExObject&) = delete;

  VARIANT Call(const char16_t* name, std::vector<VARIANT> args = {}, HRESULT* hr = nullptr);
  HRESULT Put(const char16_t* name, VARIANT value, std::vector<VARIANT> index = {});
  int Int(const char16_t* name, std::vector<VARIANT> args = {});
  double Num(const char16_t* name, std::vector<VARIANT> args = {});
  std::u16string Text(const char16_t* name, std::vector<VARIANT> args = {});
  template <typename T>
  T* As() const {
    return dynamic_cast<T*>(object);
  }
  IDispatch* object = nullptr;
};

// A handle the host opened on this thread; what is written collects in `bytes`.
struct HandleSink {
  HandleSink();
  ~HandleSink();
  HandleSink(const HandleSink&) = delete;
  HandleSink& operator=(const HandleSink&) = delete;
  VARIANT Arg() const;
  int64_t handle = 0;
  std::string bytes;
};

// A project over (0, 0)-(1000, 750) at 1:25000: the base layer "Base" and
// the point layer "Cities" (table: name, pop, w) with five towns, the last
// three close together at (800, 600); the render parameters "Squares"
// with four 8 x 8 square point patterns, keys 1 to 4.
std::string WriteExProject(const std::string& folder, const std::string& name = "ex.kvt");

// The project WriteExProject writes, as `name`, with the layers `add` makes.
std::string WriteExProjectWith(const std::string& folder, const std::string& name,
                               const std::function<void(KvtMgr&)>& add);
// A new layer titled `title` in a frame of `coordType` over `bounds`.
KvtLayer* NewExLayer(const char16_t* title, int coordType, const _FRECT& bounds);

// One base layer "Base" in `frame` over `extent` at 1:25000, saved as `name`.
std::string WriteFrameProject(const std::string& dir, const std::string& name, const _COORDINFO& frame,
                              const _FRECT& extent);

VARIANT I8(int64_t value);

// The world sample beside the sources.
std::string WorldSample();

// LoadKvtMgrEx of the project file without a quick-shape file: the project's ID.
int LoadProject(ExObject& page, const std::string& path);

}  // namespace extest
