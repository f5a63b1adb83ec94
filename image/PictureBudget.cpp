#include "image/PictureBudget.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "image/JpegCodec.h"
#include "image/PngCodec.h"
#include "platform/win/WinBlockPool.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxPageScope.h"
#include "util/HxWideText.h"

namespace {

constexpr int kDefaultBudgetMB = 2048;  // a 16000 x 16000 picture fits alone
constexpr int kDefaultWaitMs = 3000;

struct Budget {
  std::mutex lock;
  std::condition_variable room;
  uint64_t used = 0;
  std::map<std::thread::id, uint64_t> heldBy;  // the bytes of `used` each thread took
};

Budget& TheBudget() {
  static Budget budget;
  return budget;
}

uint64_t Megabytes(uint64_t bytes) { return (bytes + (uint64_t{1} << 20) - 1) >> 20; }

// The budget and the wait as read at start (PictureBudgetReadSettings); -1:
// not read, each reservation reads them.
std::atomic<int> g_startBudgetMB{-1};
std::atomic<int> g_startWaitMs{-1};

int BudgetSettingMB() {
  const int kept = g_startBudgetMB.load(std::memory_order_relaxed);
  return kept >= 0 ? kept : std::max(HxConfGetInt(u"SvApp", u"PictureBudgetMB", kDefaultBudgetMB), 1);
}

int WaitSettingMs() {
  const int kept = g_startWaitMs.load(std::memory_order_relaxed);
  return kept >= 0 ? kept : std::clamp(HxConfGetInt(u"SvApp", u"PictureWaitMs", kDefaultWaitMs), 0, 600000);
}

}  // namespace

void PictureBudgetReadSettings() {
  g_startBudgetMB = -1;
  g_startWaitMs = -1;
  const int budgetMB = BudgetSettingMB(), waitMs = WaitSettingMs();
  g_startBudgetMB = budgetMB;
  g_startWaitMs = waitMs;
}

PictureMemoryHold& PictureMemoryHold::operator=(PictureMemoryHold&& other) noexcept {
  if (this != &other) {
    Release();
    m_bytes = other.m_bytes;
    m_owner = other.m_owner;
    other.m_bytes = 0;
  }
  return *this;
}

void PictureMemoryHold::Release() {
  if (!m_bytes) return;
  Budget& budget = TheBudget();
  {
    std::lock_guard<std::mutex> hold(budget.lock);
    budget.used -= std::min(budget.used, m_bytes);
    auto held = budget.heldBy.find(m_owner);
    if (held != budget.heldBy.end()) {
      held->second -= std::min(held->second, m_bytes);
      if (held->second == 0) budget.heldBy.erase(held);
    }
  }
  m_bytes = 0;
  budget.room.notify_all();
}

uint64_t PictureMemoryCost(int width, int height, int bits) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t picture = pixels * (bits <= 8 ? 1 : 3);
  const uint64_t canvas = pixels * 3;  // the 24-bit bitmap, released once the picture is taken
  const uint64_t encoder = picture <= kPngWholeRowsLimit ? 2 * picture : 0;
  return picture + std::max(canvas, encoder);
}

// Takes `cost` from the budget for a picture (or a decode) described by `what`.
bool ReserveBudgetBytes(uint64_t cost, bool decode, PictureMemoryHold* hold, std::u16string* reason,
                        const std::u16string& what) {
  if (cost == 0) return true;
  const uint64_t budgetMB = static_cast<uint64_t>(BudgetSettingMB());
  const uint64_t limit = budgetMB << 20;
  const int waitMs = WaitSettingMs();
  if (cost > limit) {
    *reason = HxFormat(u"%s needs %I64u MB, more than the picture memory budget of %I64u MB", what.c_str(),
                       Megabytes(cost), budgetMB);
    return false;
  }
  Budget& budget = TheBudget();
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(budget.lock);
  // A decode on a thread that holds shares of its own (its picture) takes
  // room that is there or none: waiting could be for itself.
  const bool ownShares = decode && budget.heldBy.count(me) != 0;
  const bool room = budget.room.wait_for(lock, std::chrono::milliseconds(ownShares ? 0 : waitMs),
                                         [&] { return budget.used + cost <= limit; });
  if (!room) {
    const uint64_t used = budget.used;
    lock.unlock();
    *reason = HxFormat(u"the server is busy: the pictures being drawn hold %I64u MB of the picture "
                       u"memory budget of %I64u MB, and %s needs %I64u MB (waited %d ms)",
                       Megabytes(used), budgetMB, what.c_str(), Megabytes(cost), waitMs);
    // A decode that finds no room leaves its picture without it; only a
    // picture that cannot be drawn makes its page busy.
    if (!decode) HxPageScope::NoteBusy(HxUtf8FromU16(*reason));
    return false;
  }
  budget.used += cost;
  budget.heldBy[me] += cost;
  const uint64_t used = budget.used;
  lock.unlock();
  hold->m_bytes += cost;  // a share grows only on the thread that took it
  hold->m_owner = me;
  // The blocks and buffers kept between pictures count too: when they would
  // pass the budget beside the pictures being drawn, they go back.
  if (used + WinPooledBytes() + PngKeptBytes() + JpegKeptBytes() > limit) {
    WinReleasePooledBlocks();
    ReleasePngKeptBuffers();
    ReleaseJpegKeptStores();
  }
  return true;
}

bool ReservePictureMemory(int width, int height, int bits, PictureMemoryHold* hold, std::u16string* reason) {
  hold->Release();
  return ReserveBudgetBytes(PictureMemoryCost(width, height, bits), false, hold, reason,
                            HxFormat(u"a picture of %d x %d", width, height));
}

namespace {

thread_local RasterDecodeShare* t_share = nullptr;
thread_local std::u16string t_refusal;

}  // namespace

RasterDecodeShare::RasterDecodeShare() : m_outer(t_share) {
  if (!m_outer) t_refusal.clear();
  t_share = this;
}

RasterDecodeShare::~RasterDecodeShare() { t_share = m_outer; }

bool RasterDecodeShare::Take(uint64_t bytes, int width, int height) {
  RasterDecodeShare* share = t_share;
  if (!share) return true;
  while (share->m_outer) share = share->m_outer;
  return ReserveBudgetBytes(bytes, true, &share->m_hold, &t_refusal,
                            HxFormat(u"decoding a picture of %d x %d", width, height));
}

std::u16string RasterDecodeRefusal() { return t_refusal; }

uint64_t PictureMemoryInUse() {
  Budget& budget = TheBudget();
  std::lock_guard<std::mutex> hold(budget.lock);
  return budget.used;
}
