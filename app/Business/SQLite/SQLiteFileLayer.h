#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct sqlite3_file;
struct sqlite3_vfs;

// A layer between SQLite and the files of the connections opened through it
// (SQLiteConnection::openObserved): every call passes on to the system's own file layer
// unchanged, and an observer registered for a main database file hears of each write and
// each truncation of that file before it happens, with the bytes it is about to replace
// at hand. The document keeps its versions this way (SQLiteVersionStore), and tests
// inject faults (a disk that refuses a page, a process that dies in the middle of a
// write). Connections opened otherwise never pass through here; journals, logs and
// temporary files of SQLite pass through untouched.
class SQLiteFileLayer
{
public:
    SQLiteFileLayer() = delete;

    class Observer
    {
    public:
        virtual ~Observer() = default;
        // Reads `length` bytes at `offset` of the file as it is now, through SQLite's own
        // file; NO when they cannot all be read (the end of the file, an I/O error).
        using Reader = std::function<bool(char* data, qint64 length, qint64 offset)>;
        // Before `length` bytes are written at `offset`. NO fails the write with an I/O
        // error.
        virtual bool willWrite(qint64 offset, qint64 length, const Reader& original) = 0;
        // Before a file of `size` bytes is cut (or extended) to `newSize`. NO fails it.
        virtual bool willTruncate(qint64 newSize, qint64 size, const Reader& original) = 0;
    };

    // The layer's name for sqlite3_open_v2, registered with SQLite on first use; null when
    // it could not be registered.
    [[nodiscard]] static const char* vfsName();

    // `observer` hears of the writes into the database at `path` (links followed, as
    // SQLite follows them) from now on, through every connection opened through the layer,
    // those already open included. Replaces any earlier observer of that file.
    static void observe(const QString& path, std::shared_ptr<Observer> observer);
    // The file at `path` is observed no more.
    static void forget(const QString& path);

    // Makes the layer the one every connection opened from now on goes through (YES), or
    // the system's own again (NO). For tests, which reach the writes of connections that
    // the program opens itself.
    static void setDefault(bool isDefault);

    // The system's file behind `file` when the layer opened it (and the system's layer
    // into `vfs`); any other file as it is, `vfs` untouched.
    static sqlite3_file* systemFile(sqlite3_file* file, sqlite3_vfs** vfs);
};
