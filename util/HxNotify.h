// The notification hook: one process-wide callback that a host embedding the
// engine may set, and a verbosity level deciding which notices reach it (a
// notice of code N goes through when 0 < level and N <= level). The level set
// by NotifySetLevel holds for every thread; the levels a load pushes hold on
// its own thread only, so loads on different threads silence the hook
// independently and never change what another thread's notices find.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

using NotifyCallback = INT_PTR (*)(UINT_PTR kind, UINT_PTR id, UINT_PTR owner, UINT_PTR code, UINT_PTR data1,
                                   UINT_PTR data2);

NotifyCallback NotifySetCallback(NotifyCallback callback);
NotifyCallback NotifyGetCallback();
BOOL NotifyIsActive();
// Note: the code must be below the level here, while NotifyHook lets a code
// equal to the level through.
BOOL NotifyIsActiveFor(int code);
INT_PTR NotifyHook(unsigned kind, unsigned id, unsigned owner, int code, uint64_t data1, uint64_t data2);
INT_PTR NotifyAlways(unsigned kind, unsigned id, unsigned owner, unsigned code, uint64_t data1, uint64_t data2);

INT_PTR NotifyCode11(unsigned id, unsigned owner, uint64_t data1, uint64_t data2);
INT_PTR NotifyCode12(unsigned id, unsigned owner, uint64_t data1, uint64_t data2);
INT_PTR NotifyCode21(unsigned id, unsigned owner, uint64_t data1, uint64_t data2);
INT_PTR NotifyCode22(unsigned id, unsigned owner, uint64_t data1, uint64_t data2);
INT_PTR NotifyCode23(unsigned id, unsigned owner, uint64_t data1, uint64_t data2);
INT_PTR NotifyCode31(unsigned id, unsigned owner, uint64_t data1, uint64_t data2);
INT_PTR NotifyCode32(unsigned id, unsigned owner, uint64_t data1, uint64_t data2);
INT_PTR NotifyCode33(unsigned id, unsigned owner, uint64_t data1, uint64_t data2);
INT_PTR NotifyCode34(unsigned id, unsigned owner, uint64_t data1, uint64_t data2);
INT_PTR NotifyCode35(unsigned id, unsigned owner, uint64_t data1, uint64_t data2);
INT_PTR NotifyCode36(unsigned id, unsigned owner, uint64_t data1, uint64_t data2);
INT_PTR NotifyCode41(unsigned id, unsigned owner, uint64_t data1, uint64_t data2);

// Shared-layer notices of the undo store: (2, layer ID, project ID, code,
// element kind, element ID) with code 33 for an element added (through when
// the level is above 32) and 35 for one about to change (above 34).
INT_PTR NotifyElementAdded(unsigned layerId, unsigned projectId, int kind, int id);
INT_PTR NotifyElementChanging(unsigned layerId, unsigned projectId, int kind, int id);

int NotifySetLevel(int level);
int NotifyGetLevel();
void NotifyPushLevel(int level);
void NotifyPopLevel();

class NotifyLevelGuard {
public:
  explicit NotifyLevelGuard(int level) { NotifyPushLevel(level); }
  ~NotifyLevelGuard() { NotifyPopLevel(); }
  NotifyLevelGuard(const NotifyLevelGuard&) = delete;
  NotifyLevelGuard& operator=(const NotifyLevelGuard&) = delete;
};
