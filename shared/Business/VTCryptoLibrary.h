#pragma once

#include "VTRuntimeLibrary.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

// The functions of libcrypto the master password uses, from the library loaded the
// first time a password is set or checked rather than when the program starts: most
// runs have no master password. Every function is there when loaded() is true.
class VTCryptoLibrary : public VTRuntimeLibrary
{
public:
    // The process's one copy, loaded on first use.
    static const VTCryptoLibrary& shared();

    decltype(&::PKCS5_PBKDF2_HMAC) pbkdf2Hmac = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::RAND_bytes) randomBytes = nullptr;
    decltype(&::CRYPTO_memcmp) constantTimeCompare = nullptr;

private:
    VTCryptoLibrary();
};
