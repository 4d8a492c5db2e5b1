#include "VTCryptoLibrary.h"

#include "VTRuntimeLibrary.h"

#include <openssl/opensslv.h>

const VTCryptoLibrary& VTCryptoLibrary::shared()
{
    static const VTCryptoLibrary library;
    return library;
}

VTCryptoLibrary::VTCryptoLibrary()
{
    // The library of the major version the program was built against.
    VTRuntimeLibrary library(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
    library.resolve(pbkdf2Hmac, "PKCS5_PBKDF2_HMAC");
    library.resolve(sha256, "EVP_sha256");
    library.resolve(randomBytes, "RAND_bytes");
    library.resolve(constantTimeCompare, "CRYPTO_memcmp");
    m_loaded = library.isUsable();
    m_errorText = library.errorText();
}
