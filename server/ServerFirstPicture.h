// What the first picture of a fresh process would otherwise set up itself,
// done ahead by a host with time to spare (a server right after it starts
// listening, on a thread of its own): the line-symbol library, which every
// automation object asks for as it is made, is read. It is read once, by
// whoever comes first: a page that comes first reads it itself or waits for
// the read under way, and no picture or answer changes.
//
// (Faulting a canvas block in ahead, or opening the default text face, was
// measured too: the first picture came no sooner, and the process spent
// more time.)
#pragma once

// Runs on the calling thread, after Start and before Stop.
void ServerPrepareFirstPicture();
