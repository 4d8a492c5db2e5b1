// The description of small random blobs (16 bytes, as randomblob(16) makes them), one
// thread: MimeHelper's answer against libmagic's full pass over every rule, which gives
// the same text. Also prints the share of blobs that the rule filter leaves to libmagic's
// binary rules (the rest get libmagic's answer with its rules off). Figures of one thread
// and of one kind of blob, so that they hold when the machine is busy.
//
// Usage: bench_BlobDescriptionBenchmark [blobs]   (default 200000)

#include "MagicLibrary.h"
#include "MagicRuleFilter.h"
#include "MimeHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const long count = argc > 1 ? std::max(1000L, std::atol(argv[1])) : 200000L;
    const MagicLibrary& magic = MagicLibrary::shared();
    const auto filter = MagicRuleFilter::forDefaultDatabase();
    if (!magic.loaded() || !filter) {
        std::fprintf(stderr, "libmagic or its compiled database cannot be read\n");
        return 1;
    }
    std::mt19937_64 random(16);
    std::vector<QByteArray> blobs;
    blobs.reserve(size_t(count));
    for (long i = 0; i < count; ++i) {
        QByteArray blob(16, '\0');
        for (char& b : blob)
            b = char(random() & 0xff);
        blobs.push_back(blob);
    }

    long leftToRules = 0;
    for (const QByteArray& blob : blobs)
        leftToRules += filter->binaryRulesMayMatch(reinterpret_cast<const unsigned char*>(blob.constData()), 16) ? 1 : 0;

    QElapsedTimer timer;
    timer.start();
    size_t answered = 0;
    for (const QByteArray& blob : blobs)
        answered += size_t(MimeHelper::mimeDescriptionForData(blob).size());
    const double helper = double(timer.nsecsElapsed()) / 1000.0 / double(count);

    // libmagic's full pass takes a hundred times longer: a sample of the same blobs.
    const long sample = std::min(count, 5000L);
    magic_t cookie = magic.open(MAGIC_MIME);
    if (!cookie || magic.load(cookie, nullptr) != 0) {
        std::fprintf(stderr, "libmagic cannot load its database\n");
        return 1;
    }
    timer.restart();
    for (long i = 0; i < sample; ++i) {
        const char* answer = magic.buffer(cookie, blobs[size_t(i)].constData(), 16);
        answered += answer ? std::strlen(answer) : 0;
    }
    const double full = double(timer.nsecsElapsed()) / 1000.0 / double(sample);
    magic.close(cookie);

    std::printf("blobs: %ld random 16-byte blobs, one thread\n", count);
    std::printf("left to libmagic's binary rules by the filter: %.2f%% of the blobs\n",
                100.0 * double(leftToRules) / double(count));
    std::printf("description per blob: %.2f us; libmagic's full pass: %.1f us; ratio %.3fx (%zu)\n", helper, full,
                helper / full, answered);
    return 0;
}
