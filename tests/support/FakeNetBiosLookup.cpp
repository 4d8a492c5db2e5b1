/*
 * Writes a shell script into a temporary directory, points the lookup program's user default at
 * it, and reads back the calls it logged there.
 */
#include "FakeNetBiosLookup.h"

#include "VTNetBiosHelper.h"
#include "VTUserDefaults.h"

#include <QFile>

FakeNetBiosLookup::FakeNetBiosLookup(const QByteArray& body)
{
    const QString script = m_dir.filePath(QStringLiteral("nmblookup"));
    QFile file(script);
    file.open(QIODevice::WriteOnly);
    // The arguments are logged before `body` runs, so a body that exits early still leaves its
    // line.
    file.write("#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/calls.log\"\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto& defaults = VTUserDefaults::standardUserDefaults();
    m_previous = defaults.stringForKey(VTNetBiosHelper::ProgramPathKey);
    defaults.setString(script, VTNetBiosHelper::ProgramPathKey);
}

FakeNetBiosLookup::~FakeNetBiosLookup()
{
    VTUserDefaults::standardUserDefaults().setString(m_previous, VTNetBiosHelper::ProgramPathKey);
}

QString FakeNetBiosLookup::callLog() const
{
    QFile file(m_dir.filePath(QStringLiteral("calls.log")));
    // The log first appears when the script runs, so no calls yet gives an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
