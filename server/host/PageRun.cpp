#include "server/host/PageRun.h"

#include <algorithm>
#include <new>

#include "platform/asp/AspHandles.h"
#include "server/host/PageState.h"
#include "util/HxPageScope.h"
#include "util/net/HxRoadFetch.h"

namespace {

// The error's text as the script sees it ("Error: ..."), from the top of the stack.
std::string ErrorText(duk_context* ctx) {
  duk_size_t n = 0;
  const char* s = duk_safe_to_lstring(ctx, -1, &n);
  return std::string(s, n);
}

// One script heap per page thread, kept from page to page: each page runs
// on a context of its own with a new global environment (its own global
// object and built-ins), so nothing one page set is seen by the next. The
// allocator's state stays where it is while the heap lives.
struct PooledHeap {
  PageState state;
  duk_context* heap = nullptr;
  PooledHeap() = default;
  PooledHeap(const PooledHeap&) = delete;
  PooledHeap& operator=(const PooledHeap&) = delete;
  ~PooledHeap() { Drop(); }
  void Drop() {
    if (heap) duk_destroy_heap(heap);
    heap = nullptr;
  }
  // The state made ready for a new page; the heap's byte count is kept.
  PageState& Fresh() {
    const size_t used = state.heapUsed;
    state = PageState();
    state.heapUsed = used;
    return state;
  }
};

thread_local PooledHeap t_pooled;

// A heap that still holds more than this once its page's context is
// collected is dropped and made anew for the next page.
constexpr size_t kPooledHeapCap = 8u << 20;

}  // namespace

PageRunResult RunPage(std::string_view script, const std::string& fileName, AspRequest& request,
                      AspResponse& response, size_t heapLimit, int timeoutMs,
                      const std::atomic<bool>* ending, const std::atomic<bool>* abandoned) {
  PageRunResult out;
  PageState& state = t_pooled.Fresh();
  state.request = &request;
  state.response = &response;
  state.heapLimit = heapLimit;
  state.ending = ending;
  state.abandoned = abandoned;
  if (timeoutMs > 0) state.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // What the page fetches on its thread ends by the page's deadline, or once
  // the server stops or the page's client has gone.
  const HxFetchPageDeadline fetchDeadline(state.deadline, ending, abandoned);
  // What the page spends of the process's shared budgets.
  HxPageScope page;
  if (!t_pooled.heap) t_pooled.heap = PageHeapCreate(&state);
  duk_context* heap = t_pooled.heap;
  if (!heap) {
    out.message = "The script heap could not be made";
    return out;
  }
  duk_push_thread_new_globalenv(heap);
  duk_context* ctx = duk_get_context(heap, -1);
  if (!ctx) {
    t_pooled.Drop();
    out.message = "The script heap could not be made";
    return out;
  }
  try {
    state.context = AspScriptingContext::Create(&request, &response);
    PageInstallGlobals(ctx);
    duk_push_lstring(ctx, fileName.data(), fileName.size());
    state.running = true;
    const bool compiled = duk_pcompile_lstring_filename(ctx, 0, script.data(), script.size()) == 0;
    const bool ran = compiled && duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
    state.running = false;
    if (ran)
      out.ok = true;
    else
      out.message = ErrorText(ctx);
  } catch (const std::bad_alloc&) {
    state.running = false;
    state.failure = "Out of memory";
  }
  // What ended the page is its answer, whatever the script made of it.
  if (state.failure.empty() && state.timedOut)
    state.failure = ending && *ending         ? "The page was ended: the server is stopping"
                    : abandoned && *abandoned ? "The page was stopped: its client has gone"
                                              : "The page ran longer than its limit of " + std::to_string(timeoutMs) + " ms";
  if (state.failure.empty() && response.Overflowed())
    state.failure = "The answer would pass its limit of " + std::to_string(response.Limit()) + " bytes";
  if (!state.failure.empty()) {
    out.ok = false;
    out.message = state.failure;
  }
  out.busy = page.busy;
  PageReleaseObjects(&state);
  for (int64_t handle : state.handles) AspHandleClose(handle);
  if (state.context) state.context->Release();
  state.context = nullptr;
  // The page's context and all it made go; a heap a failed page leaves, or
  // one grown past the cap, is not kept.
  duk_set_top(heap, 0);
  duk_gc(heap, 0);
  duk_gc(heap, 0);
  if (!out.ok || state.timedOut || state.heapUsed > std::min(kPooledHeapCap, heapLimit / 2)) t_pooled.Drop();
  if (out.ok) response.Flush();
  return out;
}
