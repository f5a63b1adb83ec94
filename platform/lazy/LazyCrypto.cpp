// OpenSSL's libcrypto functions of the digests, key derivation and random
// salts, opened on first use (a project's first load or check asks for them).
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/lazy/LazyLibrary.h"

// Without the library two buffers never compare equal.
KVT_LAZY_FORWARD(LazyCrypto(), 1, int, CRYPTO_memcmp, (const void* a0, const void* a1, size_t a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyCrypto(), 0, int, EVP_DigestFinal_ex, (EVP_MD_CTX * a0, unsigned char* a1, unsigned int* a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyCrypto(), 0, int, EVP_DigestInit_ex, (EVP_MD_CTX * a0, const EVP_MD* a1, ENGINE* a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyCrypto(), 0, int, EVP_DigestUpdate, (EVP_MD_CTX * a0, const void* a1, size_t a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyCrypto(), , void, EVP_MD_CTX_free, (EVP_MD_CTX * a0), (a0))
KVT_LAZY_FORWARD(LazyCrypto(), nullptr, EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
KVT_LAZY_FORWARD(LazyCrypto(), nullptr, const EVP_MD*, EVP_md5, (void), ())
KVT_LAZY_FORWARD(LazyCrypto(), nullptr, const EVP_MD*, EVP_sha1, (void), ())
KVT_LAZY_FORWARD(LazyCrypto(), nullptr, const EVP_MD*, EVP_sha256, (void), ())
KVT_LAZY_FORWARD(LazyCrypto(), 0, int, PKCS5_PBKDF2_HMAC,
                 (const char* a0, int a1, const unsigned char* a2, int a3, int a4, const EVP_MD* a5, int a6,
                  unsigned char* a7),
                 (a0, a1, a2, a3, a4, a5, a6, a7))
KVT_LAZY_FORWARD(LazyCrypto(), 0, int, RAND_bytes, (unsigned char* a0, int a1), (a0, a1))
