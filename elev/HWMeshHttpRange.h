// Byte ranges of block files on an HTTP(S) server: what a project on a web
// data source answers when a block mesh asks for a range by its range name.
// The range goes out as a Range request on the road (util/net/HxRoadFetch.h:
// the "Inet" time-outs, TLS checks and allowed hosts, and a size cap of the
// length asked); the limits given only lower the road's (time-outs, hosts).
#pragma once

#include <cstdint>
#include <string>

class CFile;
struct InetOptions;

// The bytes [offset, offset + length) of the file at url. 1 only when the
// answer is exactly that range: status 206, its Content-Range and length bytes.
int HWMeshFetchRange(const InetOptions& options, const std::string& url, uint64_t offset, uint32_t length,
                     std::string* bytes);
// The range a range name (HxRangeName of an address) stands for, fetched
// into a new memory file; null when the name is none or the range cannot be had.
CFile* HWMeshOpenHttpRange(const InetOptions& limits, const std::u16string& rangeName);
// The same within the road's own limits.
CFile* HWMeshOpenHttpRange(const std::u16string& rangeName);
