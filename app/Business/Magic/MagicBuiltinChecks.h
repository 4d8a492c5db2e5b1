#pragma once

#include <QString>

#include <cstddef>

// What libmagic 5.44 answers, in MIME mode (MAGIC_MIME) and for a buffer, for data that
// none of its rules names, where its checks that run without rules leave no doubt: data
// that its encoding check calls binary, and that none of its built-in checks can claim
// (JSON, CSV, tar, CDF, SIMH tape data; decompression is off without MAGIC_COMPRESS, and
// the ELF reader needs a file). libmagic then says "application/octet-stream;
// charset=binary".
//
// The look errs one way only: data it cannot follow for certain (text in some charset,
// text followed by NULs, a byte-order mark, a first byte that may open JSON, a record
// length that may open a tape image, a tar checksum field, a CDF signature) is left to
// libmagic.
class MagicBuiltinChecks
{
public:
    // True only when libmagic, none of its rules matching, answers plainBinaryAnswer().
    static bool answersPlainBinary(const unsigned char* data, size_t size);
    static QString plainBinaryAnswer();

private:
    // Whether libmagic's encoding check calls the data binary, on its own and with its
    // trailing NULs cut (as the text check reads it).
    static bool looksBinary(const unsigned char* data, size_t size);
    static bool jsonMayClaim(const unsigned char* data, size_t size);
    static bool tapeMayClaim(const unsigned char* data, size_t size);
    static bool tarMayClaim(const unsigned char* data, size_t size);
    static bool cdfMayClaim(const unsigned char* data, size_t size);
};
