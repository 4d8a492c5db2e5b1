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
// For text that none of those checks claims, libmagic without its rules says
// "text/plain" with the charset its encoding check names.
//
// The look errs one way only: data it cannot follow for certain (text followed by NULs,
// UTF-7, UTF-16 and UTF-32 text, a first byte that may open JSON, lines that may be CSV, a
// record length that may open a tape image, a tar checksum field, a CDF signature) is left
// to libmagic.
class MagicBuiltinChecks
{
public:
    // True only when libmagic, none of its rules matching, answers plainBinaryAnswer().
    static bool answersPlainBinary(const unsigned char* data, size_t size);
    static QString plainBinaryAnswer();
    // What libmagic answers for the data with its rules turned off (MAGIC_NO_CHECK_SOFT)
    // where that is certain: plain binary data, or text that none of its built-in checks
    // claims ("text/plain; charset=..."); null otherwise. Its rules may still name the data.
    static QString answerWithoutRules(const unsigned char* data, size_t size);
    // The charset libmagic's encoding check names for the data, as its MIME answer spells it
    // ("binary" when it takes the data for no text); null where the data may be UTF-7,
    // UTF-16 or UTF-32 text, which this look does not follow.
    static const char* charset(const unsigned char* data, size_t size);
    // The (8-bit extended) ASCII byte libmagic reads for an EBCDIC byte when it tries data
    // as EBCDIC text: the table of POSIX dd's conv=ascii.
    static unsigned char asciiForEbcdic(unsigned char byte);

private:
    // Whether libmagic's encoding check calls the data binary, on its own and with its
    // trailing NULs cut (as the text check reads it).
    static bool looksBinary(const unsigned char* data, size_t size);
    static bool csvMayClaim(const unsigned char* data, size_t size);
    static bool jsonMayClaim(const unsigned char* data, size_t size);
    static bool tapeMayClaim(const unsigned char* data, size_t size);
    static bool tarMayClaim(const unsigned char* data, size_t size);
    static bool cdfMayClaim(const unsigned char* data, size_t size);
};
