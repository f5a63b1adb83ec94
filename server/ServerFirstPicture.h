// What the first picture of a fresh process would otherwise set up itself,
// done ahead by a host with time to spare (a server right after it starts
// listening, on a thread of its own): a canvas block with its pages present
// kept in the canvas pool, the line-symbol library read and the default text
// face opened. Each step is done once, by whoever comes first: a page that
// comes first does it itself or waits for the step under way, and no step
// changes what any picture draws or answers.
#pragma once

#include <cstddef>

#include "platform/win/WinBlockPool.h"

// The canvas block made ready: one huge page, the pixels of a picture of up
// to 1024 x 512 at 32 bits. Its first touch is the dearest step of a first
// picture's set-up (the system finds and clears a whole huge page).
constexpr size_t kServerFirstCanvasBytes = kWinHugePageBytes;

// Runs on the calling thread, after Start and before Stop.
void ServerPrepareFirstPicture();
