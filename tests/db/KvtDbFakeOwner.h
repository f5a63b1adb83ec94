// A layer stand-in for table tests: elements with a live flag, unions as
// lists of elements, recorded time stamps, and a document for the rights.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "db/KvtDbOwner.h"
#include "doc/KvtBase.h"

class KvtDbFakeOwner : public KvtDbOwner {
public:
  KvtBase doc;
  std::vector<bool> live;                        // element n at live[n - 1]
  std::vector<std::vector<int>> unions;          // live members of each union
  std::vector<std::pair<int, int>> stamped;      // (kind, element) of SetTime
  int tracking = 0;
  std::map<int, KvtDb*> tables;

  KvtBase* GetOwnerDocument() override { return &doc; }
  int GetElementCount(int) override { return static_cast<int>(live.size()); }
  int IsLive(int, int element, int) override {
    return element >= 1 && static_cast<size_t>(element) <= live.size() && live[static_cast<size_t>(element) - 1];
  }
  int ListLiveElements(int, std::vector<int>& out) override {
    for (size_t i = 0; i < live.size(); ++i)
      if (live[i]) out.push_back(static_cast<int>(i) + 1);
    return static_cast<int>(out.size());
  }
  int GetUnionMembers(int, int element, std::vector<int>& members) override {
    for (const auto& u : unions)
      for (int e : u)
        if (e == element) {
          members = u;
          return static_cast<int>(u.size());
        }
    return 0;
  }
  void SetTime(int kind, int element, int64_t) override { stamped.emplace_back(kind, element); }
  int IsTrackingChanges() override { return tracking; }
  KvtDb* GetDb(int kind) override {
    auto it = tables.find(kind);
    return it == tables.end() ? nullptr : it->second;
  }
};
