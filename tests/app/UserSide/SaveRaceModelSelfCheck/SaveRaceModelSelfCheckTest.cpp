// The save-race model checked against saves of its own over plain SQLite: a careful one that
// must keep every rule, and careless ones, each leaving out one step of the careful one, that
// the model must catch. A document here is a working copy file; its save writes the copy's
// rows into the file in one SQLite transaction, under SQLite's own locks.

#include "SaveRaceOracle.h"
#include "SaveRaceRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SaveRaceModel;

namespace {

enum class Care
{
    Careful,            // checks the file under the lock before the first write, after the last, and after the
                        // commit; after a failed save, closing asks first
    NoNameCheck,        // never asks where the name leads: writes into whatever file it opened
    NoCheckAfterWrite,  // checks only before writing: a rename during the save still ends "Saved"
    RefusalAsChange,    // tells a refused save (an unwritable file) as "changed by another program"
};

class PlainSaveDriver final : public SaveDriver
{
public:
    explicit PlainSaveDriver(Care care) : care(care) {}

    // What the last save's fresh reader found in the file it wrote.
    struct ReadBack
    {
        enum Verdict
        {
            Holds,       // sound, with the document's rows (or no read-back was made)
            Without,     // sound, but without the document's rows
            Damaged,     // SQLite finds the file damaged
            CannotTell,  // SQLite could not read it: the error says why
        };
        Verdict verdict = Holds;
        QString why;
    };
    const ReadBack& readBackOfLastSave() const { return lastReadBack; }

    void openAndEdit(const QString& path, int rows, int firstId) override
    {
        name = path;
        copyPath = folder.filePath(QStringLiteral("document-%1.sqlite").arg(++documents));
        sqlite3* file = nullptr;
        sqlite3* copy = nullptr;
        sqlite3_open_v2(qPrintable(name), &file, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_open_v2(qPrintable(copyPath), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        exec(copy, QStringLiteral("PRAGMA synchronous=OFF"));
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", file, "main");
        sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        base = {realPath(), sizeOf(name), digest(file)};
        sqlite3_close(file);
        exec(copy, QStringLiteral("PRAGMA journal_mode=DELETE; WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
                                  "FROM c WHERE i + 1 < %1) INSERT INTO doc SELECT %2 + i, 'document ' || i FROM c;")
                       .arg(rows).arg(firstId));
        sqlite3_close(copy);
        dirty = true;
        failed = false;
    }

    Word save(const std::function<void(Moment)>& atMoment) override
    {
        atMoment(Moment::Started);
        if (!dirty) {
            atMoment(Moment::Finished);
            return {};
        }
        const Word word = write(atMoment);
        failed = word.kind != Word::Kind::Saved;
        return word;
    }

    Word close() override
    {
        if (!dirty)
            return {};
        // After a save that failed, closing asks first; answered "no", the document stays open
        // with its changes.
        if (failed)
            return {Word::Kind::NotSaved,
                    QStringLiteral("Do you want to save the changes made to the document “%1”?").arg(name), true};
        const Word word = write([](Moment) {});
        if (word.kind == Word::Kind::Saved)
            return word;
        // Every question answered "no": the changes go to a file of their own.
        const QString kept = folder.filePath(QStringLiteral("Unsaved Changes %1.sqlite").arg(documents));
        dirty = false;
        if (!QFile::copy(copyPath, kept))
            return {Word::Kind::NotSaved, QStringLiteral("The changes could not be kept."), false};
        return {Word::Kind::KeptAside, QStringLiteral("The changes were kept in “%1”.").arg(kept), true};
    }

private:
    struct Baseline
    {
        QString real;
        qint64 size = 0;
        QString rows;   // count and last id of the other program's table
    };

    Word write(const std::function<void(Moment)>& atMoment)
    {
        lastReadBack = {};
        if (!QFileInfo::exists(name))
            return changed(QStringLiteral("it was removed"));
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(qPrintable(name), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_close(db);
            return refused(why);
        }
        // Closing never folds the log in: after a replacement the log by the name is not ours.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(db, 5000);
        const Word word = writeOn(db, atMoment);
        sqlite3_close(db);
        return word;
    }

    Word writeOn(sqlite3* db, const std::function<void(Moment)>& atMoment)
    {
        const bool wal = journalMode(db) == QLatin1String("wal");
        char* quoted = sqlite3_mprintf("ATTACH %Q AS w", qPrintable(copyPath));
        const QString attach = QString::fromUtf8(quoted);
        sqlite3_free(quoted);
        if (!exec(db, attach) || !exec(db, QStringLiteral("BEGIN IMMEDIATE")))
            return refused(QString::fromUtf8(sqlite3_errmsg(db)));
        atMoment(Moment::Locked);
        const qint64 sizeUnderLock = sizeOf(name);
        QString why = care == Care::NoNameCheck ? QString() : whereTheNameLeads(db);
        if (why.isEmpty() && sizeUnderLock < base.size)
            why = QStringLiteral("it was cut short");
        if (why.isEmpty() && digest(db) != base.rows)
            why = QStringLiteral("its rows differ from those the document read");
        if (!why.isEmpty()) {
            exec(db, QStringLiteral("ROLLBACK"));
            return changed(why);
        }
        if (!exec(db, QStringLiteral("DELETE FROM main.doc; INSERT INTO main.doc SELECT * FROM w.doc;"
                                     "DELETE FROM main.other; INSERT INTO main.other SELECT * FROM w.other;"))) {
            const Word word = refused(QString::fromUtf8(sqlite3_errmsg(db)));
            exec(db, QStringLiteral("ROLLBACK"));
            return word;
        }
        if (!wal)
            atMoment(Moment::JournalWritten);
        atMoment(Moment::PagesWritten);
        const bool checksAfter = care == Care::Careful || care == Care::RefusalAsChange;
        if (checksAfter && !(why = sameFile(db, sizeUnderLock)).isEmpty()) {
            exec(db, QStringLiteral("ROLLBACK"));
            return notReached(why);
        }
        if (!exec(db, QStringLiteral("COMMIT"))) {
            const Word word = refused(QString::fromUtf8(sqlite3_errmsg(db)));
            exec(db, QStringLiteral("ROLLBACK"));
            return word;
        }
        if (wal)
            sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        else
            atMoment(Moment::JournalRemoved);
        const qint64 sizeSaved = sizeOf(name);
        lastReadBack = checksAfter ? readBack(single(db, QStringLiteral("SELECT count(*) FROM w.doc"))) : ReadBack{};
        if (lastReadBack.verdict == ReadBack::Damaged || lastReadBack.verdict == ReadBack::Without)
            return notReached(lastReadBack.why);
        // The last look, right before the save reports its end. A read-back that could not tell
        // leaves the word to it and to the commit, which succeeded.
        if (checksAfter && !(why = sameFile(db, sizeSaved)).isEmpty()) {
            if (lastReadBack.verdict == ReadBack::CannotTell)
                why += QStringLiteral("; ") + lastReadBack.why;
            return notReached(why);
        }
        atMoment(Moment::Finished);
        base.rows = digestOf(QStringLiteral("w"), db);
        base.size = sizeSaved;
        dirty = false;
        return {};
    }

    QString whereTheNameLeads(sqlite3* db) const
    {
        if (realPath() != base.real)
            return QStringLiteral("the name leads to another file");
        int moved = 0;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
        return moved ? QStringLiteral("it was replaced or removed") : QString();
    }

    QString sameFile(sqlite3* db, qint64 leastSize) const
    {
        const QString why = whereTheNameLeads(db);
        return !why.isEmpty() || sizeOf(name) >= leastSize ? why : QStringLiteral("it was cut short");
    }

    // A fresh connection reads the pages again, not the ones this save still holds in memory: the
    // file must be sound and hold the document's rows (a file cut to nothing reads as an empty,
    // sound database). What SQLite finds wrong in the file is damage; an error that keeps it from
    // reading at all (the file busy, gone, or a journal it cannot remove) tells nothing of the
    // file, and says what it was.
    ReadBack readBack(const QString& documentRows) const
    {
        sqlite3* fresh = nullptr;
        ReadBack back;
        if (sqlite3_open_v2(qPrintable(name), &fresh, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            back = {ReadBack::CannotTell, QStringLiteral("it could not be read back: ") + errorOf(fresh)};
        } else {
            sqlite3_db_config(fresh, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_busy_timeout(fresh, 5000);
            QString check;
            QString rows;
            const auto failed = [&] {
                const int code = sqlite3_errcode(fresh);
                const QString error = errorOf(fresh);
                if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
                    return ReadBack{ReadBack::Damaged, QStringLiteral("it reads back damaged: ") + error};
                // The file reads, but has no table of the document's (an empty database).
                if (code == SQLITE_ERROR)
                    return ReadBack{ReadBack::Without,
                                    QStringLiteral("it reads back without the document's rows: ") + error};
                return ReadBack{ReadBack::CannotTell, QStringLiteral("it could not be read back: ") + error};
            };
            if (!query(fresh, QStringLiteral("PRAGMA quick_check"), &check))
                back = failed();
            else if (check != QLatin1String("ok"))
                back = {ReadBack::Damaged, QStringLiteral("it reads back damaged: ") + check};
            else if (!query(fresh, QStringLiteral("SELECT count(*) FROM doc"), &rows))
                back = failed();
            else if (rows != documentRows)
                back = {ReadBack::Without, QStringLiteral("it reads back without the document's rows")};
        }
        sqlite3_close(fresh);
        return back;
    }

    Word changed(const QString& why) const
    {
        return {Word::Kind::AskedChanged,
                QStringLiteral("The file “%1” was changed by another program (%2).").arg(name, why), true};
    }
    Word refused(const QString& why) const
    {
        if (care == Care::RefusalAsChange)
            return changed(why);
        return {Word::Kind::NotSaved, QStringLiteral("The changes could not be saved: %1.").arg(why), true};
    }
    Word notReached(const QString& why) const
    {
        return {Word::Kind::NotSaved,
                QStringLiteral("The file “%1” was replaced or changed during the save (%2): the changes reached no "
                               "file of yours, and the other program's file may have been rolled back.")
                    .arg(name, why),
                true};
    }

    QString realPath() const
    {
        char resolved[PATH_MAX];
        return ::realpath(qPrintable(name), resolved) ? QString::fromLocal8Bit(resolved) : QString();
    }
    static qint64 sizeOf(const QString& path)
    {
        struct stat st{};
        return ::stat(qPrintable(path), &st) == 0 ? qint64(st.st_size) : -1;
    }
    static bool exec(sqlite3* db, const QString& sql)
    {
        return sqlite3_exec(db, qPrintable(sql), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // What SQLite said of the last call on `db` that failed, with its code.
    static QString errorOf(sqlite3* db)
    {
        if (!db)
            return QStringLiteral("out of memory");
        return QStringLiteral("%1 (code %2)")
            .arg(QString::fromUtf8(sqlite3_errmsg(db)))
            .arg(sqlite3_extended_errcode(db));
    }
    // The first column of the first row of `sql`; false when it yields no row, SQLite's error
    // then on `db`.
    static bool query(sqlite3* db, const QString& sql, QString* value)
    {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db, qPrintable(sql), -1, &statement, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW)
            *value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        // The statement's own error stays on the connection for errorOf once it is finalized.
        sqlite3_finalize(statement);
        return rc == SQLITE_ROW;
    }
    static QString single(sqlite3* db, const QString& sql)
    {
        QString value;
        return query(db, sql, &value) ? value : QStringLiteral("(error: %1)").arg(errorOf(db));
    }
    static QString journalMode(sqlite3* db) { return single(db, QStringLiteral("PRAGMA main.journal_mode")); }
    static QString digestOf(const QString& schema, sqlite3* db)
    {
        return single(db, QStringLiteral("SELECT count(*) || '/' || coalesce(max(id), 0) FROM %1.other").arg(schema));
    }
    static QString digest(sqlite3* db) { return digestOf(QStringLiteral("main"), db); }

    const Care care;
    QTemporaryDir folder;
    int documents = 0;
    QString name;
    QString copyPath;
    Baseline base;
    bool dirty = false;
    bool failed = false; // the last save did not reach the file
    ReadBack lastReadBack;
};

// Saves on a thread of their own, as a document's saving queue does: the moments reach the model
// from that thread.
class SavingThread final : public SaveDriver
{
public:
    explicit SavingThread(SaveDriver& document) : document(document) {}
    void openAndEdit(const QString& path, int rows, int firstId) override { document.openAndEdit(path, rows, firstId); }
    Word save(const std::function<void(Moment)>& atMoment) override
    {
        return onThread([&] { return document.save(atMoment); });
    }
    Word close() override
    {
        return onThread([&] { return document.close(); });
    }

private:
    template <typename Work>
    static Word onThread(Work work)
    {
        Word word;
        std::thread saving([&] { word = work(); });
        saving.join();
        return word;
    }
    SaveDriver& document;
};

RunnerOptions quickRounds(QList<Act> acts = {})
{
    RunnerOptions options;
    options.limits.maxPages = 300;
    options.limits.maxRows = 20;
    options.limits.acts = std::move(acts);
    return options;
}

// chattr +i works here, or chmod keeps this user from writing: a refusal can be made.
bool refusalsCanBeMade()
{
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("probe")));
    QFile(dir.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly);
    bool can = false;
    const int fd = ::open(file.constData(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        can = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0)
        ::close(fd);
    ::chmod(file.constData(), 0444);
    return can || ::access(file.constData(), W_OK) != 0;
}

TEST(SaveRaceModelSelfCheck, TheCarefulSaveKeepsEveryRule)
{
    PlainSaveDriver document(Care::Careful);
    SavingThread careful(document);
    Runner runner(quickRounds());
    const Runner::Range range = Runner::rangeFromEnvironment(4242, 0, 72);
    const RunResult result = runner.run(careful, range.seed, range.first, range.count);
    EXPECT_TRUE(result.passed) << result.failure.toStdString();
    EXPECT_EQ(result.rounds, range.count);
}

// SQLite commits a transaction over two files (the careful save writes its file with the
// document's copy attached) by removing a super-journal beside the first; each file's own
// journal goes only after that. A journal left then holds nothing to roll back: the next
// reader only removes it, and fails where it may not (a folder made immutable). This default
// file system of SQLite's hands `afterCommitPoint` the moment the super-journal beside `file`
// is gone, while the save still waits in its COMMIT.
class CommitPointWatch
{
public:
    CommitPointWatch(const QString& file, std::function<void()> afterCommitPoint)
    {
        watched = QFile::encodeName(file) + "-mj";
        act = std::move(afterCommitPoint);
        base = sqlite3_vfs_find(nullptr);
        vfs = *base;
        vfs.zName = "commit-point-watch";
        vfs.xDelete = [](sqlite3_vfs*, const char* path, int syncDir) {
            const int rc = base->xDelete(base, path, syncDir);
            if (rc == SQLITE_OK && act && QByteArray(path).startsWith(watched))
                std::exchange(act, {})();
            return rc;
        };
        sqlite3_vfs_register(&vfs, 1);
    }
    ~CommitPointWatch()
    {
        sqlite3_vfs_unregister(&vfs);
        act = {};
    }
    CommitPointWatch(const CommitPointWatch&) = delete;
    CommitPointWatch& operator=(const CommitPointWatch&) = delete;

private:
    static inline sqlite3_vfs* base = nullptr;
    static inline QByteArray watched;
    static inline std::function<void()> act;
    sqlite3_vfs vfs{};
};

// chattr +i / -i; false where the file system or the user cannot.
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0)
        ::close(fd);
    return done;
}

// The careful save's own look at what it wrote, read back by a fresh connection, with another
// program's act at a fixed point of the save: damage SQLite finds and a file without the rows
// are told as such; an error that keeps SQLite from reading the file says which, and a save
// whose commit reached the file is still "Saved".
TEST(SaveRaceModelSelfCheck, TheCarefulSaveReadsBackWhatItWrote)
{
    enum class When
    {
        Never,
        CommitPoint,    // the super-journal is gone, the file's journal still there
        JournalRemoved, // the COMMIT returned
    };
    enum class Act
    {
        None,
        ImmutableFolder,
        CutToTwoPages,
        CutToNothing,
        Remove,
    };
    using K = Word::Kind;
    using V = PlainSaveDriver::ReadBack;
    struct Case
    {
        const char* what;
        When when;
        Act act;
        K word;
        V::Verdict verdict;
        const char* said;  // in the word, or where the word is "Saved", in the read-back
        int rowsAtName;    // of the document's, read by plain SQLite once the act is undone; -1: no file,
                           // -2: SQLite reads no rows there
    };
    const int rows = 6;
    const Case cases[] = {
        {"nothing happens", When::Never, Act::None, K::Saved, V::Holds, "", rows},
        {"the folder made immutable between the commit point and the journal's removal", When::CommitPoint,
         Act::ImmutableFolder, K::Saved, V::CannotTell, "it could not be read back: disk I/O error (code 2570)", rows},
        {"the folder made immutable once the COMMIT returned", When::JournalRemoved, Act::ImmutableFolder, K::Saved,
         V::Holds, "", rows},
        {"the file cut to two pages once the COMMIT returned", When::JournalRemoved, Act::CutToTwoPages, K::NotSaved,
         V::Damaged, "(it reads back damaged: database disk image is malformed (code 11))", -2},
        {"the file cut to nothing once the COMMIT returned", When::JournalRemoved, Act::CutToNothing, K::NotSaved,
         V::Without, "(it reads back without the document's rows: no such table: doc (code 1))", -2},
        {"the file removed once the COMMIT returned", When::JournalRemoved, Act::Remove, K::NotSaved, V::CannotTell,
         "(the name leads to another file; it could not be read back: unable to open database file (code 14))", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("round"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/a.db");
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(qPrintable(file), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db,
                                   "PRAGMA page_size=4096; BEGIN;"
                                   "CREATE TABLE doc(id INTEGER PRIMARY KEY, v);"
                                   "CREATE TABLE other(id INTEGER PRIMARY KEY, tag TEXT, v);"
                                   "CREATE TABLE pad(b BLOB);"
                                   "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 5)"
                                   " INSERT INTO doc SELECT i, 'before ' || i FROM c;"
                                   "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 16)"
                                   " INSERT INTO pad SELECT randomblob(3500) FROM c;"
                                   "COMMIT;",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        const auto act = [&] {
            switch (c.act) {
            case Act::None:
                return true;
            case Act::ImmutableFolder:
                return setImmutable(folder, true);
            case Act::CutToTwoPages:
                return ::truncate(QFile::encodeName(file).constData(), 2 * 4096) == 0;
            case Act::CutToNothing:
                return ::truncate(QFile::encodeName(file).constData(), 0) == 0;
            case Act::Remove:
                return QFile::remove(file);
            }
            return false;
        };
        if (c.act == Act::ImmutableFolder && !(setImmutable(folder, true) && setImmutable(folder, false))) {
            std::fprintf(stderr, "skipped: chattr +i cannot be made here\n");
            continue;
        }
        bool acted = c.when == When::Never;

        PlainSaveDriver document(Care::Careful);
        document.openAndEdit(file, rows, 1000);
        Word word;
        {
            CommitPointWatch watch(QFileInfo(file).canonicalFilePath(), [&] {
                if (c.when == When::CommitPoint)
                    acted = act();
            });
            word = document.save([&](Moment moment) {
                if (moment == Moment::JournalRemoved && c.when == When::JournalRemoved)
                    acted = act();
            });
        }
        setImmutable(folder, false);
        ASSERT_TRUE(acted) << "the act was not made";

        EXPECT_EQ(int(word.kind), int(c.word)) << word.text.toStdString();
        const PlainSaveDriver::ReadBack& back = document.readBackOfLastSave();
        EXPECT_EQ(int(back.verdict), int(c.verdict)) << back.why.toStdString();
        const QString said = c.word == K::Saved ? back.why : word.text;
        EXPECT_TRUE(QString::fromUtf8(c.said).isEmpty() ? said.isEmpty() : said.contains(QString::fromUtf8(c.said)))
            << said.toStdString();
        EXPECT_FALSE(word.text.contains(QStringLiteral("(error)"))) << word.text.toStdString();

        // The file at the name, as plain SQLite reads it once nothing blocks it.
        int atName = -1;
        if (QFileInfo::exists(file)) {
            sqlite3* db = nullptr;
            sqlite3_stmt* statement = nullptr;
            sqlite3_open_v2(qPrintable(file), &db, SQLITE_OPEN_READWRITE, nullptr);
            atName = sqlite3_prepare_v2(db, "SELECT count(*) FROM doc WHERE id >= 1000", -1, &statement, nullptr)
                            == SQLITE_OK
                        && sqlite3_step(statement) == SQLITE_ROW
                    ? sqlite3_column_int(statement, 0)
                    : -2;
            sqlite3_finalize(statement);
            sqlite3_close(db);
        }
        EXPECT_EQ(atName, c.rowsAtName);
    }
}

// The oracle's table on facts written out, one case a rule (and the excuses of A2 to A4, A6 and
// A9), with the act set off in the callback of one moment. A case is the save and, where given,
// a later step; every step before the last must keep every rule.
TEST(SaveRaceModelSelfCheck, TheOracleJudgesByItsTable)
{
    enum File { Holds, Without, HalfSaved, Gone };
    struct Then
    {
        Step step;
        Word word;
        File atName;
    };
    struct Case
    {
        const char* what;
        Act act;
        JournalMode mode;
        Moment at;
        Word word;
        File atName;
        bool rowIntact;
        const char* broken;
        QList<Then> then = {};
    };
    using K = Word::Kind;
    const Word saved;
    const Word told{K::NotSaved, QStringLiteral("The file was replaced during the save."), true};
    const Word untold{K::NotSaved, QString(), true};
    const Word refused{K::NotSaved, QStringLiteral("The changes could not be saved: Operation not permitted."), true};
    const Word asksAtClose{K::NotSaved, QStringLiteral("Do you want to save the changes made to the document?"), true};
    const Word askedChanged{K::AskedChanged, QStringLiteral("The file was changed by another program."), true};
    const Case cases[] = {
        {"a loss in the journal window, told", Act::RenameOver, JournalMode::Rollback, Moment::JournalWritten, told, Without, false, ""},
        {"the same loss, untold", Act::RenameOver, JournalMode::Rollback, Moment::JournalWritten, untold, Without, false, "CommitsKept"},
        {"a commit written over", Act::Commit, JournalMode::Rollback, Moment::Started, saved, Holds, false, "CommitsKept"},
        {"the log left after the save", Act::RenameOver, JournalMode::Wal, Moment::Finished, saved, Without, false, ""},
        {"a link retargeted after the save", Act::Retarget, JournalMode::Rollback, Moment::Finished, saved, Without, true, ""},
        {"\"Saved\" after a rename", Act::RenameOver, JournalMode::Rollback, Moment::PagesWritten, saved, Without, true, "SavedHolds"},
        {"a refusal called a change", Act::ImmutableFile, JournalMode::Rollback, Moment::Started,
         {K::AskedChanged, QStringLiteral("Changed by another program."), true}, Without, true, "AskedOnlyWhenChanged"},
        {"the changes dropped", Act::Commit, JournalMode::Rollback, Moment::Started,
         {K::AskedChanged, QStringLiteral("Changed by another program."), false}, Without, true, "KeptWhenNotSaved"},
        {"a false alarm", Act::None, JournalMode::Rollback, Moment::Locked, told, Holds, true, "NoFalseAlarm"},
        {"a held read failing the save", Act::HoldRead, JournalMode::Wal, Moment::Locked, told, Without, true, "QuietSaves"},
        {"the file left half saved", Act::Delete, JournalMode::Rollback, Moment::JournalWritten, told, HalfSaved, true, "NoDamage"},
        {"the close asks after a refused save", Act::ImmutableFolder, JournalMode::Rollback, Moment::JournalWritten, refused,
         Without, true, "", {{Step::Close, asksAtClose, Without}}},
        {"the save again after a refusal fails", Act::ImmutableFile, JournalMode::Rollback, Moment::Started, refused,
         Without, true, "QuietSaves", {{Step::SaveAgain, refused, Without}}},
        {"the close after a refusal calls it a change", Act::ChmodFolder, JournalMode::Wal, Moment::Locked, refused,
         Without, true, "AskedOnlyWhenChanged", {{Step::Close, askedChanged, Without}}},
        {"a saved document closes quietly over a file removed since", Act::Delete, JournalMode::Rollback,
         Moment::Finished, saved, Gone, true, "",
         {{Step::SaveAgain, {K::AskedChanged, askedChanged.text, false}, Gone}, {Step::Close, saved, Gone}}},
        {"an unsaved document closes quietly over a removed file", Act::Delete, JournalMode::Rollback,
         Moment::Started, askedChanged, Gone, true, "SavedHolds", {{Step::Close, saved, Gone}}},
    };
    for (const Case& c : cases) {
        Plan plan;
        plan.act = c.act;
        plan.mode = c.mode;
        plan.rows = 3;
        OtherProgram::Files files;
        files.file = files.name = QStringLiteral("/round/a.db");
        ActRecord act;
        act.status = ActRecord::Status::Done;
        act.inCallback = true;
        act.triggeredAt = int(c.at);
        act.startNs = 10;
        act.endNs = 20;
        act.blocksWrites = traitsOf(c.act).blocks;
        MomentLog moments;
        moments.endNs = 100;
        Oracle oracle(plan, files, act, moments, 0);
        const auto file = [&](File kind) {
            FileFacts facts;
            facts.exists = facts.readable = facts.sound = facts.initialOk = kind != Gone;
            facts.added = kind == Holds ? plan.rows : kind == HalfSaved ? 1 : 0;
            return facts;
        };
        QList<Then> steps{{Step::Save, c.word, c.atName}};
        steps += c.then;
        for (int i = 0; i < steps.size(); ++i) {
            StepFacts step;
            step.step = steps[i].step;
            step.word = steps[i].word;
            step.endNs = moments.endNs + i * 100;
            step.atName = file(steps[i].atName);
            step.original = file(Holds);
            step.commits = {{{QStringLiteral("row"), files.file}, c.rowIntact}};
            const QList<Finding> found = oracle.judge(step);
            const std::string first = found.isEmpty() ? std::string() : found.first().rule.toStdString();
            EXPECT_EQ(first, i + 1 == steps.size() ? c.broken : "") << c.what << ", " << stepName(steps[i].step);
        }
    }
}

// The wider rules on facts written out (a read-only file, the user's settings, a second edit, the
// file's mode, a second name), one case a rule and the cases that keep them. Every step but the
// last keeps every rule; the last breaks the one named first.
TEST(SaveRaceModelSelfCheck, TheOracleJudgesTheWiderRulesByItsTable)
{
    using K = Word::Kind;
    struct WiderStep
    {
        Step step;
        Word word;
        std::function<void(StepFacts&)> facts = {};
    };
    struct WiderCase
    {
        const char* what;
        std::function<void(Plan&)> plan;
        Act act;
        Moment at;
        QList<WiderStep> steps;
        const char* broken;
    };
    const Word saved;
    const Word readOnly{K::NotSaved, QStringLiteral("The file \u201ca.db\u201d is read-only."), true};
    const Word ioError{K::NotSaved, QStringLiteral("The document could not be saved: disk I/O error"), true};
    const Word askedChanged{K::AskedChanged, QStringLiteral("The file was changed by another program."), true};
    const auto readOnlyFile = [](Plan& plan) { plan.fileMode = FileMode::ReadOnly; };
    const auto pageSize = [](Plan& plan) { plan.pageSize = 8192; };
    const auto secondEdit = [](Plan& plan) {
        plan.moreRows = 2;
        plan.pageSize = 8192;
    };
    const auto unsaved = [](StepFacts& step) { step.atName.added = 0; };
    const auto cases = QList<WiderCase>{
        {"a read-only file refused in words that say so", readOnlyFile, Act::None, Moment::Finished,
         {{Step::Save, readOnly, unsaved}}, ""},
        {"a read-only file refused with \"disk I/O error\"", readOnlyFile, Act::None, Moment::Finished,
         {{Step::Save, ioError, unsaved}}, "ReadOnlyTold"},
        {"a read-only file \"Saved\"", readOnlyFile, Act::None, Moment::Finished, {{Step::Save, saved}}, "ReadOnlyTold"},
        {"a hot journal left beside a read-only file", readOnlyFile, Act::None, Moment::Finished,
         {{Step::Save, readOnly, [](StepFacts& step) {
               step.atName.added = 0;
               step.lockOut = QStringLiteral("a hot journal lies beside the file the user cannot write");
           }}},
         "NoLockOut"},
        {"the save again once the file can be written", readOnlyFile, Act::None, Moment::Finished,
         {{Step::Save, readOnly, unsaved}, {Step::SaveAgain, saved}}, ""},
        {"the user's page size kept", pageSize, Act::None, Moment::Finished,
         {{Step::Save, saved, [](StepFacts& step) { step.atName.pageSize = 8192; }}}, ""},
        {"the user's page size lost", pageSize, Act::None, Moment::Finished, {{Step::Save, saved}}, "SettingsKept"},
        {"the second edit saved", secondEdit, Act::None, Moment::Finished,
         {{Step::Save, saved, [](StepFacts& step) { step.atName.pageSize = 8192; }},
          {Step::SaveAgain, saved, [](StepFacts& step) {
               step.atName.pageSize = 8192;
               step.atName.added2 = 2;
           }}},
         ""},
        {"the second edit called another program's change", secondEdit, Act::None, Moment::Finished,
         {{Step::Save, saved, [](StepFacts& step) { step.atName.pageSize = 8192; }},
          {Step::SaveAgain, askedChanged, [](StepFacts& step) { step.atName.pageSize = 8192; }}},
         "AskedOnlyWhenChanged"},
        {"the second edit \"Saved\" without its rows", secondEdit, Act::None, Moment::Finished,
         {{Step::Save, saved, [](StepFacts& step) { step.atName.pageSize = 8192; }},
          {Step::SaveAgain, saved, [](StepFacts& step) { step.atName.pageSize = 8192; }}},
         "SavedHolds"},
        {"the file's mode changed by the save", [](Plan&) {}, Act::None, Moment::Finished,
         {{Step::Save, saved, [](StepFacts& step) { step.atName.mode = 0600; }}}, "ModeKept"},
        {"a commit through a second name during the save lost, told", [](Plan&) {}, Act::HardLink, Moment::Locked,
         {{Step::Save, {K::NotSaved, QStringLiteral("The file has another name now."), true}, unsaved}}, ""},
        {"a commit through a second name during the save lost, untold", [](Plan&) {}, Act::HardLink, Moment::Locked,
         {{Step::Save, saved}}, "CommitsKept"},
    };
    for (const WiderCase& c : cases) {
        Plan plan;
        plan.act = c.act;
        plan.rows = 3;
        c.plan(plan);
        OtherProgram::Files files;
        files.file = files.name = QStringLiteral("/round/a.db");
        files.hard = QStringLiteral("/round/hard.db");
        ActRecord act;
        act.status = ActRecord::Status::Done;
        act.inCallback = true;
        act.triggeredAt = int(c.at);
        act.startNs = 10;
        act.endNs = 20;
        MomentLog moments;
        moments.endNs = 100;
        Oracle oracle(plan, files, act, moments, 0);
        for (int i = 0; i < c.steps.size(); ++i) {
            StepFacts step;
            step.step = c.steps[i].step;
            step.word = c.steps[i].word;
            step.endNs = moments.endNs + i * 100;
            step.atName.exists = step.atName.readable = step.atName.sound = step.atName.initialOk = true;
            step.atName.added = plan.rows;
            step.atName.pageSize = 4096;
            step.atName.journalMode = QStringLiteral("delete");
            step.atName.mode = 0644;
            step.settingsApplied = true;
            step.expectedMode = step.step == Step::Save && plan.readOnlyAtSave() ? 0444 : 0644;
            if (step.step == Step::Save && plan.readOnlyAtSave())
                step.atName.mode = 0444;
            if (c.act == Act::HardLink)
                step.commits = {{{QStringLiteral("through the link"), files.hard}, false}};
            if (c.steps[i].facts)
                c.steps[i].facts(step);
            const QList<Finding> found = oracle.judge(step);
            const std::string first = found.isEmpty() ? std::string() : found.first().rule.toStdString();
            EXPECT_EQ(first, i + 1 == c.steps.size() ? c.broken : "") << c.what << ", " << stepName(c.steps[i].step);
        }
    }
}

struct CarelessCase
{
    const char* name;
    Care care;
    QList<Act> acts;
    const char* rule;
};

void PrintTo(const CarelessCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveRaceModelCatches : public ::testing::TestWithParam<CarelessCase>
{
};

TEST_P(SaveRaceModelCatches, ACarelessSave)
{
    const CarelessCase& c = GetParam();
    if (c.care == Care::RefusalAsChange && !refusalsCanBeMade())
        GTEST_SKIP() << "neither chattr +i nor chmod refuses writes here";
    PlainSaveDriver careless(c.care);
    Runner runner(quickRounds(c.acts));
    const quint64 seed = 777;
    const RunResult result = runner.run(careless, seed, 0, 200);
    ASSERT_FALSE(result.passed) << "200 rounds found nothing";
    EXPECT_EQ(result.brokenRule.toStdString(), c.rule) << result.failure.toStdString();
    EXPECT_TRUE(result.failure.contains(QStringLiteral("round %1 of seed %2").arg(result.rounds - 1).arg(seed)))
        << result.failure.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    , SaveRaceModelCatches,
    ::testing::Values(
        CarelessCase{"WritesWithoutRecheckingTheName", Care::NoNameCheck, {Act::RenameOver, Act::Retarget}, "SavedHolds"},
        CarelessCase{"SaysSavedAfterARename", Care::NoCheckAfterWrite, {Act::RenameOver, Act::Delete}, "SavedHolds"},
        CarelessCase{"CallsARefusalAChange", Care::RefusalAsChange,
                     {Act::ImmutableFile, Act::ImmutableFolder, Act::ChmodFile, Act::ChmodFolder}, "AskedOnlyWhenChanged"}),
    [](const ::testing::TestParamInfo<CarelessCase>& info) { return std::string(info.param.name); });

} // namespace
