// The page running on this thread, as the process's shared budgets see it:
// a page host opens one scope for each page run, around the whole run. What
// the page spent of a budget kept per page (the pictures it saved) is counted
// here, and a shared budget that refused the page for want of room (picture
// memory taken by the other pages) leaves its reason here, which the host
// answers with "service unavailable" when the page fails. Without a scope
// (a caller that is no page host) there is no page to count for.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class HxPageScope {
public:
  HxPageScope() : serial(s_serials.fetch_add(1, std::memory_order_relaxed) + 1), m_previous(t_page) { t_page = this; }
  ~HxPageScope() { t_page = m_previous; }
  HxPageScope(const HxPageScope&) = delete;
  HxPageScope& operator=(const HxPageScope&) = delete;

  // The scope of the page running on this thread, or null.
  static HxPageScope* Current() { return t_page; }
  // Sets the busy reason of this thread's page, when there is one; the first reason stays.
  static void NoteBusy(const std::string& reason) {
    if (t_page && t_page->busy.empty()) t_page->busy = reason;
  }

  // Tells this page from every other page of the process (a scope made
  // where the last one was has another serial); never 0.
  const uint64_t serial;
  int savedPictures = 0;  // pictures this page saved under new names
  std::string busy;       // why a shared budget refused this page; empty: none did

private:
  static inline thread_local HxPageScope* t_page = nullptr;
  static inline std::atomic<uint64_t> s_serials{0};
  HxPageScope* m_previous;
};
