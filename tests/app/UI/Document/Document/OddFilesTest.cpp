// Opening a path that is no readable regular file: a named pipe, a device, a folder, a
// socket, a link to nothing, a file the user may not read. Each is refused at once in its
// window with a message that says what the path is, and nothing is written anywhere.
#include "AlertTestSupport.h"
#include "CustomDocumentController.h"
#include "DocumentWindowFixture.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteWorkingCopy.h"
#include "SQLiteWorkingFolder.h"
#include "SQLiteTestFiles.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Every entry below `folder` with its size: what was written there shows as a change.
QStringList entriesWithSizes(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries << QStringLiteral("%1 %2").arg(info.filePath()).arg(info.isFile() ? info.size() : -1);
    }
    entries.sort();
    return entries;
}

// A named pipe that nobody writes to: opening it for reading the ordinary way waits for a
// writer for ever. After a few seconds this lets such a reader go (with an empty pipe), so
// that a fault fails the test instead of hanging it. Anything else at `path` is left alone.
class PipeReleaser
{
public:
    explicit PipeReleaser(const QString& path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] {
            QElapsedTimer timer;
            timer.start();
            while (!m_stop.load()) {
                struct stat about {};
                if (timer.elapsed() > 5000 && ::lstat(m_path.constData(), &about) == 0 && S_ISFIFO(about.st_mode)) {
                    const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                        ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        })
    {
    }
    ~PipeReleaser()
    {
        m_stop.store(true);
        m_thread.join();
    }
    PipeReleaser(const PipeReleaser&) = delete;
    PipeReleaser& operator=(const PipeReleaser&) = delete;

private:
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// While it lives, this thread reads files as any user would: the capabilities that let
// root read every file are dropped from its effective set (they stay permitted and come
// back at the end). Nothing is needed for a user who is not root.
class WithoutOverridingFileModes
{
public:
    WithoutOverridingFileModes()
    {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutOverridingFileModes()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutOverridingFileModes(const WithoutOverridingFileModes&) = delete;
    WithoutOverridingFileModes& operator=(const WithoutOverridingFileModes&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

// A socket file bound at `path`, listening, until the end of the test.
int makeSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (fd < 0 || size_t(encoded.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct OddFile
{
    const char* kind;
    // The path to open, made in `folder`.
    std::function<QString(const QString& folder)> make;
    // What the alert says.
    std::function<QString(const QString& path)> message;
};

class OddFilesTest : public DocumentWindowFixture<>
{
};

} // namespace

TEST_F(OddFilesTest, EachIsRefusedAtOnceSayingWhatItIsAndNothingIsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int socket = -1;
    const QList<OddFile> cases{
        {"named pipe",
         [](const QString& folder) {
             const QString path = folder + QStringLiteral("/pipe.db");
             return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
         },
         [](const QString&) { return QStringLiteral("“pipe.db” is not a regular file: it is a named pipe."); }},
        {"device", [](const QString&) { return QStringLiteral("/dev/null"); },
         [](const QString&) { return QStringLiteral("“null” is not a regular file: it is a device."); }},
        {"folder",
         [](const QString& folder) {
             const QString path = folder + QStringLiteral("/folder.db");
             return QDir().mkpath(path) ? path : QString();
         },
         [](const QString&) { return QStringLiteral("“folder.db” is a folder, not a database file."); }},
        {"socket",
         [&socket](const QString& folder) {
             const QString path = folder + QStringLiteral("/socket.db");
             socket = makeSocket(path);
             return socket >= 0 ? path : QString();
         },
         [](const QString&) { return QStringLiteral("“socket.db” is not a regular file: it is a socket."); }},
        {"link to nothing",
         [](const QString& folder) {
             const QString path = folder + QStringLiteral("/dangling.db");
             return QFile::link(folder + QStringLiteral("/gone.db"), path) ? path : QString();
         },
         [](const QString& path) {
             return QStringLiteral("The file “dangling.db” could not be found: it is a link to “%1”, which does not exist.")
                 .arg(QFileInfo(path).absolutePath() + QStringLiteral("/gone.db"));
         }},
        {"unreadable file",
         [](const QString& folder) {
             const QString path = folder + QStringLiteral("/locked.db");
             return SQLiteTestFiles::makeDatabase(path, QStringLiteral("delete"))
                     && QFile::setPermissions(path, QFileDevice::Permissions())
                 ? path
                 : QString();
         },
         [](const QString&) { return QStringLiteral("The file “locked.db” could not be read: Permission denied"); }},
    };

    for (const OddFile& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString folder = dir.filePath(QString::fromLatin1(c.kind).replace(QLatin1Char(' '), QLatin1Char('-')));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = c.make(folder);
        ASSERT_FALSE(path.isEmpty());
        const QStringList besideBefore = entriesWithSizes(folder);
        const QStringList workingBefore = entriesWithSizes(SQLiteWorkingFolder::path());

        PipeReleaser releaser(path);
        WithoutOverridingFileModes userRights;
        doc = new SQLiteDocument;
        doc->setFilePath(path);
        QStringList failures;
        bool closed = false;
        QObject::connect(doc, &SQLiteDocument::openingFailed, [&failures](const QString& m) { failures << m; });
        QObject::connect(doc, &VTDocument::closed, [&closed] { closed = true; });
        QElapsedTimer timer;
        timer.start();
        doc->makeWindowControllers();
        doc->showWindows();
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !failures.isEmpty() || loads > 0; }));
        const qint64 elapsed = timer.elapsed();
        EXPECT_EQ(failures, QStringList{c.message(path)}) << "after " << elapsed << " ms";
        EXPECT_EQ(doc->database(), nullptr);

        QMessageBox* alert = TestSupport::waitForAlert(doc->windowForSheet());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), c.message(path));
        TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
        EXPECT_TRUE(TestSupport::pumpUntil([&] { return closed; }));
        delete doc;
        doc = nullptr;

        EXPECT_EQ(entriesWithSizes(folder), besideBefore);
        EXPECT_EQ(entriesWithSizes(SQLiteWorkingFolder::path()), workingBefore);
    }
    if (socket >= 0)
        ::close(socket);
}

// Opened as the File menu and the command line open files, the working copy is made on a
// thread of its own while the window is made. A file that fails then (unreadable, or no
// database) fails the open with its reason, no window of it is left, and nothing of its
// copy stays in the working folder; a copy started and never finished goes too.
TEST_F(OddFilesTest, AFileThatFailsWhileItsWindowIsMadeLeavesNoWindowAndNoCopy)
{
    CustomDocumentController controller;
    controller.setDocumentFactory([](const QString&) { return new SQLiteDocument; });
    const auto documentWindows = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<SQLiteDocumentWindow*>(widget) != nullptr ? 1 : 0;
        return count;
    };
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("locked.db"));
    ASSERT_TRUE(SQLiteTestFiles::makeDatabase(locked, QStringLiteral("delete")));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    const QString text = dir.filePath(QStringLiteral("notes.db"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("These are notes, not a database.\n").repeated(200));
    }
    const QList<std::pair<QString, QString>> cases{
        {locked, QStringLiteral("The file “locked.db” could not be read: Permission denied")},
        {text, QStringLiteral("The file “notes.db” is not an SQLite database: its contents are of another kind, or "
                              "encrypted.")},
    };
    const int windowsBefore = documentWindows();
    const QStringList workingBefore = entriesWithSizes(SQLiteWorkingFolder::path());
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path.toStdString());
        WithoutOverridingFileModes userRights;
        VTError error;
        EXPECT_EQ(controller.openDocumentWithContentsOfURL(path, true, &error), nullptr);
        EXPECT_EQ(error.localizedDescription(), message);
        EXPECT_TRUE(controller.documents().isEmpty());
        EXPECT_EQ(documentWindows(), windowsBefore) << "no window of it is left";
        EXPECT_EQ(entriesWithSizes(SQLiteWorkingFolder::path()), workingBefore);
    }

    const QString database = dir.filePath(QStringLiteral("kept.db"));
    ASSERT_TRUE(SQLiteTestFiles::makeDatabase(database, QStringLiteral("wal")));
    {
        SQLiteWorkingCopy::Pending abandoned;
        VTError error;
        ASSERT_TRUE(SQLiteWorkingCopy::startOpening(database, &abandoned, &error));
    }
    EXPECT_EQ(entriesWithSizes(SQLiteWorkingFolder::path()), workingBefore);
}
