// The download client's cache files (".kvtcp7", one per URL and key path):
// a 656-byte header, the content with its first 4,096 bytes scrambled under
// the cache key (section "HxHttpClient", key "CacheKey"; the scrambling only
// keeps the format and protects nothing), then the URL, the key path and
// the user as UTF-16 with their NULs and, when a password was given, its
// verifier: a 4-byte PBKDF2-HMAC-SHA256 iteration count ("CacheHashIterations",
// 100,000 by default), a 16-byte random salt and the 32-byte digest. The
// service's file time of the copy is kept in the header's reserved bytes at
// offset 56 (0: none), since Linux files have no settable creation time.
#pragma once

#include <cstdint>
#include <string>

#include "util/HxFile.h"

constexpr int kHttpCacheHeaderSize = 656;

// 1 found (cachePath is the entry), 2 a free name reserved, 0 neither.
int HxHttpCacheResolve(const std::u16string& url, const std::u16string& keyPath, const std::string& folder,
                       std::string& cachePath, int findOnly);
// The content length (0 or less when unreadable); the stored texts and the
// verifier, the service's file time (0: none), and the content into
// destination when given (rewound).
int64_t HxHttpCacheRead(const std::string& cachePath, std::u16string* url, std::u16string* keyPath,
                        std::u16string* user, std::string* verifier, CFile* destination, uint64_t* fileTime);
// Writes the cache file (replacing what is there by a rename); 1 or 0.
int HxHttpCacheWrite(const std::string& cachePath, const std::u16string& url, const std::u16string& keyPath,
                     CFile* content, const std::u16string& user, const std::u16string& password, uint64_t fileTime);
// Resolve (found or free) and write; 0 when there is no name.
int HxHttpCachePut(const std::u16string& url, const std::u16string& keyPath, const std::string& folder,
                   std::string& cachePath, CFile* content, const std::u16string& user, const std::u16string& password,
                   uint64_t fileTime);
// The content in a new temporary file, rewound, for a caller with these
// credentials; null when unreadable or not theirs.
CFile* HxHttpCacheOpen(const std::string& cachePath, const std::u16string& user, const std::u16string& password);

// The password verifier and its check (constant time).
std::string HxCacheMakeVerifier(const std::u16string& password);
bool HxCacheCheckVerifier(const std::string& verifier, const std::u16string& password);
