// Runs one server-side page written in JavaScript on a heap of its own:
// `Server.CreateObject(progId)` makes an automation object (OnStartPage gets
// the page's context), `Request` reads the query string and form, `Response`
// writes the answer. Every object the page made is released (OnEndPage, then
// the final release) before the run returns, whatever the script still holds.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/asp/AspRequest.h"
#include "platform/asp/AspResponse.h"

struct PageRunResult {
  bool ok = false;
  std::string message;  // the script's error as it reads (UTF-8) when !ok
  // Why a budget the whole process shares (picture memory) refused the page
  // for want of room; a failed page with a reason is answered "service unavailable".
  std::string busy;
};

// On success the response is flushed; on failure what was not flushed stays
// pending (the host answers with the message instead). A page still running
// after `timeoutMs` (0: no limit), once `*ending` is set, or once `*abandoned`
// is set (its client has gone) is ended at its next member call or the
// engine's next check.
PageRunResult RunPage(std::string_view script, const std::string& fileName, AspRequest& request,
                      AspResponse& response, size_t heapLimit, int timeoutMs = 0,
                      const std::atomic<bool>* ending = nullptr, const std::atomic<bool>* abandoned = nullptr);
