#include "VTCryptoLibrary.h"

#include <openssl/opensslv.h>

const VTCryptoLibrary& VTCryptoLibrary::shared()
{
    static const VTCryptoLibrary library;
    return library;
}

// The library of the major version the program was built against.
VTCryptoLibrary::VTCryptoLibrary()
    : VTRuntimeLibrary(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR)
{
    resolve(pbkdf2Hmac, "PKCS5_PBKDF2_HMAC");
    resolve(sha256, "EVP_sha256");
    resolve(randomBytes, "RAND_bytes");
    resolve(constantTimeCompare, "CRYPTO_memcmp");
}
