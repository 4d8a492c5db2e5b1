#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// What a database file looked like at one moment, compared before the document writes to
// it: any difference means that another program wrote, replaced or removed the file since
// the document last read or wrote it. Held: the file's size, modification time in
// nanoseconds, device and file number, SQLite's file change counter (bytes 24 to 27 of
// the header), and whether a "-wal" with frames lies beside it, with that log's size and
// time (a writer in write-ahead-log mode changes only the log). The log is looked for
// where SQLite keeps it: beside the file a link leads to (SQLiteResolvedPath).
class SQLiteFileFingerprint
{
public:
    // No file seen (a new document, or a file that did not exist).
    SQLiteFileFingerprint() = default;

    // The file at `path` now. The header is read through a descriptor of its own, which
    // must not be used while this process holds SQLite locks on the file (closing any
    // descriptor of a file drops the process's locks on it); of() under such locks takes
    // the header from the caller instead.
    [[nodiscard]] static SQLiteFileFingerprint of(const QString& path);
    // The same, with the first bytes of the file already read by the caller (at least 28).
    [[nodiscard]] static SQLiteFileFingerprint of(const QString& path, const QByteArray& header);
    // The same for a path already resolved (SQLiteResolvedPath::of).
    [[nodiscard]] static SQLiteFileFingerprint ofResolved(const QByteArray& resolved, const QByteArray& header);
    // A file just written at the descriptor `fd`, about to take its name with no log beside
    // it (a copy renamed over the user's file).
    [[nodiscard]] static SQLiteFileFingerprint ofNewFile(int fd);

    // A save in write-ahead-log mode whose log another program's read kept from being
    // folded in: the digest of the pages written (contentDigest()). When that program folds
    // the log in later, the file's time and size move and the log goes, but the pages are
    // the save's own: differsOnlyByFoldedLog() tells that case, which the digest settles.
    void setSavedContent(const QByteArray& digest) { m_savedContent = digest; }
    [[nodiscard]] const QByteArray& savedContent() const { return m_savedContent; }
    // Whether `now`, a state of the same file, differs from this one only as a log folded in
    // would make it: the same file, no log left with frames, and this state's pages known.
    [[nodiscard]] bool differsOnlyByFoldedLog(const SQLiteFileFingerprint& now) const;
    // A digest of a database's pages as a save leaves them: as many as its header counts,
    // read by `read`, with the header fields a save sets anew left out (the file format's
    // mode bytes, the change counter, the schema cookie, the version fields). Empty when
    // they cannot all be read.
    [[nodiscard]] static QByteArray contentDigest(
        const std::function<bool(char* data, qint64 length, qint64 offset)>& read);

    // A save of the document's into a file in rollback-journal mode that began to write and
    // failed, where the file could not be rolled back and looked at again then (the file or
    // its folder unwritable: a hot journal is left, and whoever opens the file next rolls it
    // back, its time moving): this state, the file as it was before that save, is then what
    // the next save expects once SQLite has rolled the journal back under its lock (admits()).
    void setLeftByFailedSave(bool left) { m_leftByFailedSave = left; }
    [[nodiscard]] bool isLeftByFailedSave() const { return m_leftByFailedSave; }
    // Whether `now` is a state the document may write over when it expects this one:
    // the same state; or, for a state left by a failed save, the same file with no log, and
    // (`underLock`: looked at under SQLite's lock, the journal rolled back) the same size
    // and change counter, whatever its time (in rollback-journal mode every commit of
    // another program moves the change counter).
    [[nodiscard]] bool admits(const SQLiteFileFingerprint& now, bool underLock) const;

    [[nodiscard]] bool exists() const { return m_exists; }
    // Whether this is a state of the file with `about`'s device and number: NO when the
    // name looked at led to another file, or to none.
    [[nodiscard]] bool isOf(const struct stat& about) const;
    // The states of the file alone: the digest of a save's pages, and whether a failed save
    // left it, are no part of them.
    [[nodiscard]] bool operator==(const SQLiteFileFingerprint& other) const;
    // The differences from `earlier`, for the log ("size, modification time").
    [[nodiscard]] QString differencesFrom(const SQLiteFileFingerprint& earlier) const;

private:
    static SQLiteFileFingerprint stat(const QByteArray& resolved, bool* found);
    // The existing file's size, modification time and number, from its status.
    void takeFile(const struct stat& about);

    bool m_exists = false;
    bool m_leftByFailedSave = false;
    qint64 m_size = 0;
    qint64 m_modifiedNs = 0;
    quint64 m_device = 0;
    quint64 m_fileNumber = 0;
    std::optional<quint32> m_changeCounter;
    bool m_walExists = false;
    qint64 m_walSize = 0;
    qint64 m_walModifiedNs = 0;
    QByteArray m_savedContent;
};
