// A blob's description must be libmagic's own: MimeHelper answers from libmagic with its
// rules off whenever its rule filter proves that no rule can name the blob, so a filter
// that misreads a rule shows as a description that differs from libmagic's full pass.
// Every input is described both ways, with the same database (the default one, or the one
// MAGIC names); the first difference stops the run with both answers and the bytes.
//
// Run it through scripts/fuzz.sh, which builds it and seeds its corpus from the test data.

#include "MagicLibrary.h"
#include "MimeHelper.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// One cookie that runs every rule, as libmagic does on its own.
class FullPass
{
public:
    FullPass()
    {
        const MagicLibrary& magic = MagicLibrary::shared();
        if (!magic.loaded()) {
            std::fprintf(stderr, "libmagic cannot be loaded: %s\n", qPrintable(magic.errorText()));
            std::exit(2);
        }
        m_cookie = magic.open(MAGIC_MIME);
        if (!m_cookie || magic.load(m_cookie, nullptr) != 0) {
            std::fprintf(stderr, "libmagic cannot load its database\n");
            std::exit(2);
        }
    }
    FullPass(const FullPass&) = delete;
    FullPass& operator=(const FullPass&) = delete;

    // As MimeHelper reports it: null when libmagic has no answer, empty for an empty one.
    QString describe(const QByteArray& bytes) const
    {
        const char* answer = MagicLibrary::shared().buffer(m_cookie, bytes.constData(), size_t(bytes.size()));
        if (!answer)
            return {};
        return *answer ? QString::fromUtf8(answer) : QString();
    }

private:
    magic_t m_cookie = nullptr;
};

// libmagic is not instrumented, so its rules give the search no coverage of their own: each
// answer it gives counts as coverage instead (counters libFuzzer reads beside its own), and an
// input that libmagic names in a new way is kept and varied further.
constexpr size_t AnswerCounterCount = 1 << 14;
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t answerCounters[AnswerCounterCount];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The program's locale, as the application object sets it (the filter reads case rules
    // of the locale's character type).
    std::setlocale(LC_ALL, "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const FullPass full;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString ours = MimeHelper::mimeDescriptionForData(bytes);
    const QString libmagics = full.describe(bytes);
    const size_t counter = qHash(libmagics) % AnswerCounterCount;
    answerCounters[counter] = std::uint8_t(answerCounters[counter] + 1);
    if (ours != libmagics || ours.isNull() != libmagics.isNull()) {
        std::fprintf(stderr, "\nThe description differs from libmagic's full pass.\n  bytes (%zu, hex): %s\n"
                             "  described: %s\n  libmagic:  %s\n",
                     size, bytes.toHex().constData(), ours.isNull() ? "(none)" : qPrintable(ours),
                     libmagics.isNull() ? "(none)" : qPrintable(libmagics));
        std::abort();
    }
    return 0;
}
