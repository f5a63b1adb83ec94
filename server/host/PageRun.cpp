#include "server/host/PageRun.h"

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

}  // namespace

PageRunResult RunPage(std::string_view script, const std::string& fileName, AspRequest& request,
                      AspResponse& response, size_t heapLimit, int timeoutMs,
                      const std::atomic<bool>* ending, const std::atomic<bool>* abandoned) {
  PageRunResult out;
  PageState state;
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
  duk_context* ctx = PageHeapCreate(&state);
  if (!ctx) {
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
  duk_destroy_heap(ctx);
  if (state.context) state.context->Release();
  if (out.ok) response.Flush();
  return out;
}
