// A progress object for tests: records the texts, start positions and steps
// it is given, and asks to stop at the n-th step (0: never).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "util/HxProgress.h"

class HxProgressLog : public HxProgress {
public:
  explicit HxProgressLog(int stopAt = 0) : m_stopAt(stopAt) {}
  int Step(int done, int total) override {
    steps.emplace_back(done, total);
    return m_stopAt > 0 && static_cast<int>(steps.size()) >= m_stopAt ? 1 : 0;
  }
  void SetPos(int position) override { starts.push_back(position); }
  void SetText(const std::u16string& text) override { texts.push_back(text); }

  std::vector<std::u16string> texts;
  std::vector<int> starts;
  std::vector<std::pair<int, int>> steps;

private:
  int m_stopAt;
};
