#pragma once
// The disk as a test wants it: SQLite's file layer (SQLiteFileLayer) under every
// connection opened while this lives, counting the pages written into one file, and
// refusing a write, or killing the process, once a given number of pages is written.

#include "SQLiteFileLayer.h"

#include <QString>

#include <atomic>
#include <csignal>
#include <memory>

class FaultInjectingFiles
{
public:
    explicit FaultInjectingFiles(const QString& path, qint64 pageSize = 4096)
        : m_path(path)
        , m_pages(std::make_shared<Pages>(pageSize))
    {
        SQLiteFileLayer::setDefault(true);
        SQLiteFileLayer::observe(path, m_pages);
    }
    ~FaultInjectingFiles()
    {
        SQLiteFileLayer::forget(m_path);
        SQLiteFileLayer::setDefault(false);
    }
    FaultInjectingFiles(const FaultInjectingFiles&) = delete;
    FaultInjectingFiles& operator=(const FaultInjectingFiles&) = delete;

    // The write that would take the file past `pages` pages fails, as a disk that refuses
    // one write would; the writes after it go through (SQLite's rollback among them).
    void failAfter(qint64 pages) { m_pages->failAfter = pages; }
    // The process dies (SIGKILL) at the first write once `pages` pages are written.
    void killAfter(qint64 pages) { m_pages->killAfter = pages; }
    [[nodiscard]] qint64 pagesWritten() const { return m_pages->written; }

private:
    struct Pages : SQLiteFileLayer::Observer
    {
        explicit Pages(qint64 size) : pageSize(size) {}
        bool willWrite(qint64, qint64 length, const Reader&) override
        {
            const qint64 pages = std::max<qint64>(1, length / pageSize);
            if (killAfter >= 0 && written >= killAfter)
                ::raise(SIGKILL);
            if (failAfter >= 0 && written + pages > failAfter) {
                failAfter = -1;
                return false;
            }
            written += pages;
            return true;
        }
        bool willTruncate(qint64, qint64, const Reader&) override { return true; }

        const qint64 pageSize;
        std::atomic<qint64> written{0};
        std::atomic<qint64> failAfter{-1};
        std::atomic<qint64> killAfter{-1};
    };

    QString m_path;
    std::shared_ptr<Pages> m_pages;
};
