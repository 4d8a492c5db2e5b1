/*
 * Runs the lookup program as a child process and picks the address out of its standard output,
 * trying again when a run times out or gives no answer line. The exit code is not consulted; only
 * the parsed text decides.
 */
#include "VTNetBiosHelper.h"

#include "VTUserDefaults.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

QString VTNetBiosHelper::addressFromLookupOutput(const QString& output)
{
    static const QRegularExpression answerLine(
        QStringLiteral("^\\s*((?:[0-9]{1,3}\\.){3}[0-9]{1,3})\\s+\\S+<[0-9A-Fa-f]{2}>\\s*$"),
        QRegularExpression::MultilineOption);
    QString last;
    auto matches = answerLine.globalMatch(output);
    while (matches.hasNext())
        last = matches.next().captured(1);
    return last;
}

QString VTNetBiosHelper::IPAddressFromNetbios(const QString& name)
{
    return IPAddressFromNetbios(name, 0);
}

QString VTNetBiosHelper::IPAddressFromNetbios(const QString& name, int attemptNumber)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')))
        return {};
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("127.0.0.1");

    QString program = VTUserDefaults::standardUserDefaults().stringForKey(ProgramPathKey);
    if (program.isEmpty())
        program = QStringLiteral("/usr/bin/nmblookup");

    constexpr int lastAttempt = 5;
    // A negative start counts as 0; a start above 5 skips the loop and gives null.
    const int firstAttempt = qMax(0, attemptNumber);
    for (int attempt = firstAttempt; attempt <= lastAttempt; ++attempt) {
        if (attempt > firstAttempt)
            QThread::msleep(250);
        QProcess process;
        process.start(program, {name});
        // A program that cannot be started ends the lookup at once, whereas a timeout below costs
        // just one try. Six timeouts block the caller for over a minute.
        if (!process.waitForStarted(5000))
            return {};
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(1000);
            continue;
        }
        const QString address = addressFromLookupOutput(QString::fromUtf8(process.readAllStandardOutput()));
        if (!address.isEmpty())
            return address;
    }
    return {};
}
