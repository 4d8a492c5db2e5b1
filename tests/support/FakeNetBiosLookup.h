#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Installs an executable script as the NetBIOS lookup program for the test's lifetime,
// so that no test ever broadcasts on a network.
class FakeNetBiosLookup
{
public:
    // `body` is the shell script's body; $1 is the name looked up.
    explicit FakeNetBiosLookup(const QByteArray& body);
    ~FakeNetBiosLookup();
    [[nodiscard]] QString callLog() const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
