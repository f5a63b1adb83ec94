// The script engine as the host compiles it (see PageDuktapeConfig.h).
#pragma once

#include "server/host/duktape/PageDuktapeConfig.h"

#include <duktape.h>
