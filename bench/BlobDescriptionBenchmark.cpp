// The description of blobs, one thread: MimeHelper's answer against libmagic's full pass
// over every rule (which gives the same text), on the same blobs, per kind and size. The
// blobs are the heads of real files of this machine (images, archives, executables, fonts,
// documents, JSON, XML, source, plain text, compiled Python; JPEG photos apart) cut to 16 bytes up to 1 MB,
// and random bytes (hashes, keys, packed numbers). Each blob is described once by each
// side, in turns; a round runs on a new thread, so that MimeHelper's kept answers (a cache
// of each thread) do not answer for it, and each blob's best time of the rounds counts. Figures of one thread,
// and ratios of two sides run side by side, so that they hold on a busy machine.
//
// Usage: bench_BlobDescriptionBenchmark [files per kind and size] [rounds]   (default 24 5)
//
// Aim: no cell above 1.0x; blobs under 256 bytes at most 0.1x, of every kind.

#include "MagicLibrary.h"
#include "MagicRuleFilter.h"
#include "MimeHelper.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Kind
{
    const char* name;
    QStringList folders;
    QStringList patterns;
    bool executableFiles = false;
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all{
        {"image", {"/usr/share/icons", "/usr/share/pixmaps", "/usr/share"}, {"*.png", "*.jpg", "*.gif"}},
        // Photos, the images a table most often holds: found apart, or the icons above crowd them out.
        {"jpeg", {"/usr/share", "/usr/lib"}, {"*.jpg", "*.jpeg"}},
        {"archive", {"/usr/share/doc", "/usr/share/man", "/usr/lib", "/usr/share"}, {"*.gz", "*.zip", "*.xz", "*.bz2"}},
        {"executable", {"/usr/bin", "/usr/lib/x86_64-linux-gnu"}, {"*.so*", "*"}, true},
        {"font", {"/usr/share/fonts", "/usr/share"}, {"*.ttf", "*.otf", "*.woff", "*.pfb"}},
        {"document", {"/usr/share/doc", "/usr/share", "/usr/lib"}, {"*.pdf", "*.html", "*.mo"}},
        {"json", {"/usr/share", "/usr/lib"}, {"*.json"}},
        {"xml", {"/usr/share/mime", "/usr/share", "/etc"}, {"*.xml", "*.svg"}},
        {"source", {"/usr/include", "/usr/lib/python3"}, {"*.h", "*.c", "*.cpp", "*.py"}},
        {"text", {"/usr/share/doc", "/usr/share/common-licenses", "/usr/share"}, {"*.txt", "*.md", "copyright"}},
        {"bytecode", {"/usr/lib/python3"}, {"*.pyc"}},
    };
    return all;
}

const std::vector<qsizetype>& sizes()
{
    static const std::vector<qsizetype> all{16, 64, 200, 1024, 4096, 65536, 1048576};
    return all;
}

// Up to `count` files of the kind at least `smallest` bytes long, spread over what the
// folders hold (every n-th file found), in a fixed order.
QStringList filesOf(const Kind& kind, qsizetype smallest, int count)
{
    QStringList found;
    QSet<QString> seen;
    for (const QString& folder : kind.folders) {
        QDirIterator it(folder, kind.patterns, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext() && found.size() < 40 * count) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            if (info.size() < smallest || seen.contains(path) || !info.isReadable())
                continue;
            if (kind.executableFiles) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly) || file.read(4) != QByteArray("\x7f" "ELF", 4))
                    continue;
            }
            seen.insert(path);
            found << path;
        }
    }
    std::sort(found.begin(), found.end());
    QStringList chosen;
    const qsizetype step = std::max<qsizetype>(1, found.size() / count);
    for (qsizetype i = 0; i < found.size() && chosen.size() < count; i += step)
        chosen << found.at(i);
    return chosen;
}

QByteArray head(const QString& path, qsizetype size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(size);
    return bytes.size() == size ? bytes : QByteArray();
}

struct Cell
{
    std::string kind;
    qsizetype size = 0;
    std::vector<QByteArray> blobs;
    // Each blob's best time of the rounds, on each side (microseconds).
    std::vector<double> helperBest;
    std::vector<double> fullBest;
    double helperUs = 0; // per blob: the mean of the bests
    double fullUs = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int perCell = argc > 1 ? std::max(1, std::atoi(argv[1])) : 24;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const MagicLibrary& magic = MagicLibrary::shared();
    if (!magic.loaded()) {
        std::fprintf(stderr, "libmagic cannot be loaded\n");
        return 1;
    }
    const auto filter = MagicRuleFilter::forDefaultDatabase();
    std::printf("rule filter: %s\n", filter ? "read" : "not usable here (every blob takes libmagic's full pass)");

    std::vector<Cell> cells;
    std::mt19937_64 random(16);
    for (const qsizetype size : sizes()) {
        if (size >= 65536)
            continue;
        Cell cell{"random", size, {}};
        for (int i = 0; i < 8 * perCell; ++i) {
            QByteArray blob(size, '\0');
            for (char& b : blob)
                b = char(random() & 0xff);
            cell.blobs.push_back(blob);
        }
        cells.push_back(std::move(cell));
    }
    for (const Kind& kind : kinds()) {
        for (const qsizetype size : sizes()) {
            Cell cell{kind.name, size, {}};
            const int count = size >= 1048576 ? std::max(1, perCell / 4) : perCell;
            for (const QString& path : filesOf(kind, size, count)) {
                QByteArray bytes = head(path, size);
                if (!bytes.isEmpty())
                    cell.blobs.push_back(bytes);
            }
            if (!cell.blobs.empty())
                cells.push_back(std::move(cell));
        }
    }

    magic_t cookie = magic.open(MAGIC_MIME);
    if (!cookie || magic.load(cookie, nullptr) != 0) {
        std::fprintf(stderr, "libmagic cannot load its database\n");
        return 1;
    }
    size_t differences = 0;
    for (int round = 0; round < rounds; ++round) {
        for (Cell& cell : cells) {
            // A new thread: no answer kept from an earlier round. Both sides run on it, blob by
            // blob in turns (which goes first alternates), so that both meet the same state of
            // the processor's caches and of the machine's load.
            std::vector<QString> ours(cell.blobs.size());
            std::vector<QString> theirTexts(cell.blobs.size());
            cell.helperBest.resize(cell.blobs.size(), 1e300);
            cell.fullBest.resize(cell.blobs.size(), 1e300);
            std::thread([&] {
                QElapsedTimer timer;
                timer.start();
                for (size_t i = 0; i < cell.blobs.size(); ++i) {
                    const QByteArray& blob = cell.blobs[i];
                    for (int side = 0; side < 2; ++side) {
                        const bool ourSide = (side == 0) == ((i + size_t(round)) % 2 == 0);
                        const qint64 start = timer.nsecsElapsed();
                        if (ourSide) {
                            ours[i] = MimeHelper::mimeDescriptionForData(blob);
                        } else {
                            const char* answer = magic.buffer(cookie, blob.constData(), size_t(blob.size()));
                            theirTexts[i] = answer ? QString::fromUtf8(answer) : QString();
                        }
                        double& best = ourSide ? cell.helperBest[i] : cell.fullBest[i];
                        best = std::min(best, double(timer.nsecsElapsed() - start) / 1000.0);
                    }
                }
            }).join();
            for (size_t i = 0; i < ours.size(); ++i) {
                if (ours[i] != theirTexts[i] && round == 0) {
                    ++differences;
                    std::printf("DIFFERENT (%s, %lld bytes): %s vs libmagic %s\n", cell.kind.c_str(),
                                static_cast<long long>(cell.size), qPrintable(ours[i]), qPrintable(theirTexts[i]));
                }
            }
        }
    }
    magic.close(cookie);
    for (Cell& cell : cells) {
        for (size_t i = 0; i < cell.blobs.size(); ++i) {
            cell.helperUs += cell.helperBest[i] / double(cell.blobs.size());
            cell.fullUs += cell.fullBest[i] / double(cell.blobs.size());
        }
    }

    std::printf("\n%-11s %8s %6s %12s %12s %8s\n", "kind", "bytes", "blobs", "program us", "libmagic us", "ratio");
    std::map<std::string, std::vector<double>> ratios;
    std::map<std::string, std::vector<double>> smallRatios;
    bool holds = true;
    for (const Cell& cell : cells) {
        const double ratio = cell.helperUs / cell.fullUs;
        ratios[cell.kind].push_back(ratio);
        const bool small = cell.size < 256;
        if (small)
            smallRatios[cell.kind].push_back(ratio);
        const bool cellHolds = ratio <= (small ? 0.1 : 1.0);
        holds = holds && cellHolds;
        std::printf("%-11s %8lld %6zu %12.1f %12.1f %7.3fx%s\n", cell.kind.c_str(), static_cast<long long>(cell.size),
                    cell.blobs.size(), cell.helperUs, cell.fullUs, ratio, cellHolds ? "" : "  <- above the aim");
    }
    std::printf("\nper kind, program vs libmagic's full pass over the sizes: median (min-max)\n");
    for (auto& [kind, values] : ratios) {
        std::sort(values.begin(), values.end());
        std::printf("  %-11s %.3fx (%.3f-%.3f)\n", kind.c_str(), values[values.size() / 2], values.front(),
                    values.back());
    }
    std::printf("\nper kind, blobs under 256 bytes: highest ratio (aim 0.1x)\n");
    for (auto& [kind, values] : smallRatios)
        std::printf("  %-11s %.3fx\n", kind.c_str(), *std::max_element(values.begin(), values.end()));
    std::printf("\ndescriptions different from libmagic's: %zu; aim %s\n", differences, holds ? "holds" : "NOT held");
    return differences == 0 ? 0 : 1;
}
