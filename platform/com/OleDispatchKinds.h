// What kind of member a dispatch id names, for callers that must tell a
// property read from a method before they invoke anything (a script host
// reading `obj.Name` cannot know whether a call follows). A class that
// carries a member table offers it beside IDispatch; callers find it with
// dynamic_cast, as COM callers ask for type information.
#pragma once

#include "platform/com/OleDispatch.h"
// (IDispatchMemberKinds is declared in platform/com/OleDispatch.h.)
