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
    // libmagic's own checks (as its MAGIC_NO_CHECK_* flags) that cannot change its answer
    // for the data on a pass over its rules: for data its encoding check calls binary (told
    // from the first kilobytes), the encoding check itself, the text check and the CSV
    // check; the JSON, tar and CDF checks where they cannot claim the data. The encoding and
    // the text check each clear buffers of four times the data (of up to 64 KB of it) before
    // they read it: skipped, the same answer comes sooner.
    static int checksThatCannotClaim(const unsigned char* data, size_t size);

private:
    // Whether libmagic's encoding check calls the data binary, on its own and with its
    // trailing NULs cut (as the text check reads it); false also when the bytes that show
    // it do not lie within the first `mostRead`.
    static bool looksBinary(const unsigned char* data, size_t size, size_t mostRead = size_t(-1));
    static bool csvMayClaim(const unsigned char* data, size_t size);
    static bool jsonMayClaim(const unsigned char* data, size_t size);
    static bool tapeMayClaim(const unsigned char* data, size_t size);
    static bool tarMayClaim(const unsigned char* data, size_t size);
    static bool cdfMayClaim(const unsigned char* data, size_t size);
};
