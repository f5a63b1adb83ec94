// Fetching a resource that a document names (an icon of a drawing layer, a
// linked picture of an exchange file): only "http:" and "https:" names are
// fetched, with the download limits of the settings section "Inet" (time-outs,
// redirect cap, allowed hosts, size cap) and a cap of the caller's own on top.
// Names of any other scheme are refused without a request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "util/net/HxRoadFetch.h"

// The body of a reply with status 200, at most maxBytes long; false (and
// `body` empty) for another scheme, a refused host, a failed or cut transfer,
// another status or a longer body.
bool HxFetchDataUrl(std::u16string_view url, uint64_t maxBytes, std::vector<uint8_t>& body);
// The same with the rest of the caller's request (credentials): the HTTP
// status (the body kept only for 200), 0 for another scheme, a refused host
// or a failed transfer.
int HxFetchDataStatus(std::u16string_view url, uint64_t maxBytes, HxFetchRequest request, std::vector<uint8_t>& body);
// True when the name starts with "http:" or "https:" (any case).
bool HxIsHttpName(std::u16string_view name);
