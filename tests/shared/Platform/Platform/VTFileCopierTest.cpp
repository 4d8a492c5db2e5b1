/*
 * Copies real files in temporary folders and compares bytes, modes and errors. The first two tests
 * hand open descriptors to copy(), which tries several ways in turn; the others go by path through
 * copyFile(), which also answers for the target's mode and for leaving no target behind when the
 * source is missing or is not a regular file. Expected error codes are the system's errno values.
 */
#include "VTFileCopier.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The size is also the seed, so a given size yields the same bytes on every run and a failure can
// be repeated.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(size);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// A short write counts as failure. The file closes on return, which flushes it before a caller
// opens the path again.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty one both come back as empty bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char* methodName(VTFileCopier::Method method)
{
    switch (method) {
    case VTFileCopier::Method::Reflink:
        return "reflink";
    case VTFileCopier::Method::CopyFileRange:
        return "copy_file_range";
    case VTFileCopier::Method::SendFile:
        return "sendfile";
    case VTFileCopier::Method::ReadWrite:
        return "read/write";
    }
    return "?";
}

} // namespace

// Each way, started as the first one tried, copies files of awkward sizes byte for byte,
// from the source's start whatever its position; a way the file system lacks falls
// through to the next.
TEST(VTFileCopier, EveryWayCopiesEveryByte)
{
    QTemporaryDir dir;
    // Nothing, a single byte, both sides of 4096, and two sizes above 1 MiB that end in an odd
    // remainder: 1048593 and 3149821 bytes.
    const QList<qsizetype> sizes{0, 1, 4095, 4096, (1 << 20) + 17, 3 * (1 << 20) + 4093};
    for (VTFileCopier::Method first : {VTFileCopier::Method::Reflink, VTFileCopier::Method::CopyFileRange,
                                       VTFileCopier::Method::SendFile, VTFileCopier::Method::ReadWrite}) {
        for (qsizetype size : sizes) {
            SCOPED_TRACE(std::string(methodName(first)) + ", " + std::to_string(size) + " bytes");
            const QString source = dir.filePath(QStringLiteral("source"));
            const QString target = dir.filePath(QStringLiteral("target"));
            const QByteArray bytes = randomBytes(size);
            ASSERT_TRUE(writeFile(source, bytes));
            // The open below does not truncate. Without this, the empty file that starts the next
            // way's round would meet the 3149821 bytes left by the last one.
            QFile::remove(target);

            const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
            const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(in, 0);
            ASSERT_GE(out, 0);
            char skipped[3];
            // Moves the position up to 3 bytes on, so a copy that began there would lose the
            // start. The empty file reads 0 bytes, hence no stricter check.
            ASSERT_GE(::read(in, skipped, sizeof skipped), 0) << "the source's position is not where copying starts";
            VTError error;
            auto used = VTFileCopier::Method::Reflink;
            EXPECT_TRUE(VTFileCopier::copy(in, out, &error, &used, first)) << error.localizedDescription().toStdString();
            // The ways compare in the order they are tried: a copy started at SendFile may end at
            // ReadWrite, but not at an earlier way.
            EXPECT_GE(used, first);
            ::close(in);
            ::close(out);
            EXPECT_EQ(readFile(target), bytes);
        }
    }
}

TEST(VTFileCopier, AFailedWriteIsReportedWithItsReason)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    const QString target = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(writeFile(source, randomBytes(10000)));
    ASSERT_TRUE(writeFile(target, QByteArray()));
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    // Open for reading only: no way can write to it.
    const int out = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC);
    VTError error;
    EXPECT_FALSE(VTFileCopier::copy(in, out, &error));
    EXPECT_EQ(error.domain(), VTFileCopier::ErrorDomain);
    // Writing to a descriptor opened for reading only gives EBADF, and that cause has to outlast
    // the attempts at other ways.
    EXPECT_EQ(error.code(), EBADF);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    ::close(in);
    ::close(out);
}

TEST(VTFileCopier, CopyFileReplacesTheTargetWithTheGivenModeAndLeavesNothingOnFailure)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.db"));
    const QString target = dir.filePath(QStringLiteral("copy.db"));
    const QByteArray bytes = randomBytes(70000);
    ASSERT_TRUE(writeFile(source, bytes));
    ASSERT_TRUE(writeFile(target, QByteArray("older and different")));

    // Under this mask a mode merely passed to open() would come out as 0600 instead of 0640. The
    // mask belongs to the whole process, so it is put back before an assertion can leave the test.
    const mode_t previousMask = ::umask(077);
    VTError error;
    const bool copied = VTFileCopier::copyFile(source, target, 0640, &error);
    ::umask(previousMask);
    ASSERT_TRUE(copied) << error.localizedDescription().toStdString();
    EXPECT_EQ(readFile(target), bytes);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // 07777 keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the umask does not narrow the mode asked for";

    const QString missing = dir.filePath(QStringLiteral("missing.db"));
    const QString nowhere = dir.filePath(QStringLiteral("nowhere.db"));
    EXPECT_FALSE(VTFileCopier::copyFile(missing, nowhere, 0600, &error));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("missing.db")));
    // A source that cannot be opened must not leave an empty target behind.
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

// A named pipe, a device or a folder is no file to copy: each is refused at once, without
// a byte read (a pipe would wait for a writer, a device might never end), and nothing is
// made at the target. The message says what the source is.
TEST(VTFileCopier, CopyFileRefusesWhatIsNoRegularFileAtOnce)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Should the pipe be opened the blocking way, a writer comes after a while, so that
    // the test fails instead of waiting for ever.
    std::atomic<bool> done{false};
    // Looks every 50 ms whether the test is done and, after about 3 seconds, opens the pipe for
    // writing, which wakes a reader stuck in open(). Closing it again lets that reader see the end
    // of the data.
    std::thread releaser([&] {
        for (int waited = 0; !done.load(); waited += 50) {
            if (waited > 3000) {
                // With O_NONBLOCK, opening a pipe that has no reader fails at once instead of
                // blocking, so this thread cannot get stuck itself; it tries again on the next
                // round.
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    struct Case
    {
        QString source;
        int code;
        const char* kind;
    };
    const Case cases[] = {
        {pipe, EINVAL, "a named pipe"},
        {QStringLiteral("/dev/null"), EINVAL, "a device"},
        {dir.path(), EISDIR, "a folder"},
    };
    // The checks in this loop are EXPECT, not ASSERT: returning early would destroy a thread that
    // is still joinable, which ends the process.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString target = dir.filePath(QStringLiteral("copy"));
        VTError error;
        EXPECT_FALSE(VTFileCopier::copyFile(c.source, target, 0600, &error));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.userInfo().value(QStringLiteral("kind")).toString(), QLatin1String(c.kind));
        EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(c.kind)));
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    // Has to come before join(), since the thread's loop ends only on this flag.
    done.store(true);
    releaser.join();
}
