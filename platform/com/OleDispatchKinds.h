// What kind of member a dispatch id names, for callers that must tell a
// property read from a method before they invoke anything (a script host
// reading `obj.Name` cannot know whether a call follows). A class that
// carries a member table offers it beside IDispatch; callers find it with
// dynamic_cast, as COM callers ask for type information.
#pragma once

#include "platform/com/OleDispatch.h"

struct IDispatchMemberKinds {
  // The DISPATCH_* flags the member answers to (a method: DISPATCH_METHOD;
  // a property: DISPATCH_PROPERTYGET, with DISPATCH_PROPERTYPUT unless it is
  // read-only); DISP_E_MEMBERNOTFOUND for an unknown id.
  virtual HRESULT GetMemberKind(DISPID id, WORD* flags) = 0;

protected:
  virtual ~IDispatchMemberKinds() = default;
};
