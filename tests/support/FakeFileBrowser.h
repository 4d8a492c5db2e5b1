#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Stands in for the desktop's file browser while it lives: an `xdg-open` first on PATH
// that notes each path it is asked to open and answers `exitCode` (0 opened it; 3, as
// xdg-open says when no program can open it). The tests run headless, where no real
// file browser can open anything, and must never open one on a developer's desktop.
// With `busySeconds`, it answers 0 only after that long, as a browser slow to come does.
class FakeFileBrowser
{
public:
    explicit FakeFileBrowser(int exitCode, int busySeconds = 0)
        : m_oldPath(qgetenv("PATH"))
    {
        EXPECT_TRUE(m_dir.isValid());
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // A busy browser is the sleep itself, so that ending it ends everything it started.
        const QString end = busySeconds > 0 ? QStringLiteral("exec sleep %1").arg(busySeconds)
                                             : QStringLiteral("exit %1").arg(exitCode);
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n%2\n")
                         .arg(m_dir.filePath(QStringLiteral("opened")), end)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
    }
    ~FakeFileBrowser() { qputenv("PATH", m_oldPath); }
    FakeFileBrowser(const FakeFileBrowser&) = delete;
    FakeFileBrowser& operator=(const FakeFileBrowser&) = delete;

    // The paths asked for, in order.
    QStringList opened() const
    {
        QFile file(m_dir.filePath(QStringLiteral("opened")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
