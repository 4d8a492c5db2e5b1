#pragma once

#include "VTError.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The versions of a document's database: the file as it was opened and states saved
// since, kept as the bytes that changed rather than as copies of the whole database.
//
// The newest version is the working copy (the file the document's connection writes)
// with the bytes it has overwritten since that version. Every write into the working copy
// passes SQLiteFileLayer first, which hands the bytes about to be replaced to this store;
// each block is kept the first time it is written after a version, never again. So the
// newest version is the working copy with those blocks put back (and its size), and each
// older version is the next newer one with the blocks that its saves replaced. A one-row
// change costs a few blocks per version, whatever the size of the database.
//
// When the working copy moves to a new file (a reload, a revert), the store compares the
// newest version with the new file once and keeps the blocks that differ, so that every
// version still restores byte for byte. Versions take at most a tenth of the free space
// of the working folder (less a reserve kept for the working copies): beyond that the
// oldest saves are merged into their neighbours, then the oldest versions go, and when
// even the blocks of the newest version outgrow the share no version is offered until
// the next one is kept.
class SQLiteVersionStore
{
public:
    struct Version
    {
        QDateTime date;
        // The size of the database file in this version.
        qint64 size = 0;
        // The file as it was opened (dated at the opening), not a save.
        bool asOpened = false;
    };

    SQLiteVersionStore();
    ~SQLiteVersionStore();
    SQLiteVersionStore(const SQLiteVersionStore&) = delete;
    SQLiteVersionStore& operator=(const SQLiteVersionStore&) = delete;

    // Starts anew on the working copy at `path`, whose connections are opened through
    // SQLiteFileLayer; earlier versions go. With `opened`, its bytes now are the first
    // version: the file as it was opened then.
    void start(const QString& path, const std::optional<QDateTime>& opened);
    [[nodiscard]] bool isStarted() const;
    // The working copy observed (empty before start()).
    [[nodiscard]] QString workingCopyPath() const;
    // The working copy holds a new version now (a save wrote it; its log is folded in and
    // nothing writes it meanwhile). After the versions were dropped, this one starts them
    // anew.
    void keep(const QDateTime& date);
    // The working copy moved to the file at `path` (its connection moved there, and
    // nothing writes either file meanwhile; the earlier file is still there). NO when the
    // versions could not be carried over: they are dropped.
    bool rebase(const QString& path);

    // The versions offered, oldest first: each gives back exactly the bytes of the
    // working copy when it was kept.
    [[nodiscard]] QList<Version> versions() const;
    // Writes the version at `index` of versions() into a new private file at `target`
    // (mode 0600). NO with the reason when it could not be written; nothing is left then.
    bool materialize(qsizetype index, const QString& target, VTError* error) const;
    // The bytes the versions take on disk.
    [[nodiscard]] qint64 bytes() const;
    // Drops every version and stops observing the working copy.
    void clear();

    // The free space the versions leave to the working copies (64 MiB unless a test sets
    // it): the versions take a tenth of what is free beyond it.
    static void setSpaceReserve(qint64 bytes);
    [[nodiscard]] static qint64 spaceReserve();

private:
    class Chain;
    std::shared_ptr<Chain> m_chain;
};
