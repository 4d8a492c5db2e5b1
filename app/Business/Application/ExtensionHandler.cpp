/*
 * Finds the MIME types behind each file-name extension and asks or tells xdg-mime, one type at a
 * time, which desktop entry opens them. The types come from the system's MIME database joined with
 * the MIME package in the program's own resources. Each question or setting starts a process and
 * blocks the calling thread until it ends or times out.
 */
#include "ExtensionHandler.h"

#include "ApplicationIdentity.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMultiHash>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <spdlog/spdlog.h>

namespace {

// The limit holds for each run of xdg-mime, so a check over several types can take a multiple of
// it.
constexpr int ProgramTimeoutMilliseconds = 10000;

QString xdgMimeProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
}

// Runs xdg-mime with `arguments`; NO when it could not run or failed. `output` gets the
// trimmed standard output.
bool runXdgMime(const QStringList& arguments, QString* output = nullptr)
{
    const QString program = xdgMimeProgram();
    if (program.isEmpty())
        return false;
    QProcess process;
    // The arguments go to the program as a list without a shell, so they need no quoting.
    process.start(program, arguments);
    // Also false when the program could not be started, not only when the time is up.
    if (!process.waitForFinished(ProgramTimeoutMilliseconds)) {
        process.kill();
        // Waits for the killed process to end, since a QProcess should not be destroyed while its
        // process still runs.
        process.waitForFinished();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        spdlog::info("xdg-mime {} failed: {}", arguments.join(QLatin1Char(' ')).toStdString(),
                     QString::fromUtf8(process.readAllStandardError()).trimmed().toStdString());
        return false;
    }
    // Written only on success: after a failure the caller's string keeps what it held before.
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
}

// The MIME types our own MIME package gives each glob pattern ("*.db").
const QMultiHash<QString, QString>& packageTypesByGlob()
{
    // Parsed once, at the first call. A multi-hash, because several types may declare the same
    // glob.
    static const QMultiHash<QString, QString> types = [] {
        QMultiHash<QString, QString> out;
        QFile file(QStringLiteral(":/freedesktop/veltrano-tabulo.xml"));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        QXmlStreamReader xml(&file);
        QString type;
        while (!xml.atEnd()) {
            // Only start tags matter. A glob belongs to the mime-type element opened last, so
            // `type` carries over from one tag to the next.
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("mime-type"))
                type = xml.attributes().value(QLatin1String("type")).toString();
            else if (xml.name() == QLatin1String("glob") && !type.isEmpty())
                out.insert(xml.attributes().value(QLatin1String("pattern")).toString(), type);
        }
        return out;
    }();
    return types;
}

} // namespace

const QStringList& ExtensionHandler::extensions()
{
    static const QStringList list{QStringLiteral("sqlite"), QStringLiteral("sqlite3"), QStringLiteral("db3"),
                                  QStringLiteral("db")};
    return list;
}

QString ExtensionHandler::desktopFileName()
{
    return ApplicationIdentity::bundleIdentifier() + QStringLiteral(".desktop");
}

QStringList ExtensionHandler::contentTypesForExtension(const QString& extension)
{
    QStringList types;
    // The database matches whole file names, so "db" is asked as "file.db"; the package's table
    // below is keyed by the glob, "*.db".
    const QList<QMimeType> known = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension);
    for (const QMimeType& type : known)
        types << type.name();
    types << packageTypesByGlob().values(QStringLiteral("*.") + extension);
    // A type known to both sources would otherwise be asked about or set twice.
    types.removeDuplicates();
    return types;
}

bool ExtensionHandler::isAvailable()
{
    return !xdgMimeProgram().isEmpty();
}

QString ExtensionHandler::defaultHandlerForContentType(const QString& type)
{
    QString handler;
    // The result can be ignored: a failed run leaves `handler` empty, which reads the same as a
    // type without a default.
    runXdgMime({QStringLiteral("query"), QStringLiteral("default"), type}, &handler);
    return handler;
}

bool ExtensionHandler::isApplicationTheDefaultHandler()
{
    const QString ours = desktopFileName();
    for (const QString& extension : extensions()) {
        for (const QString& type : contentTypesForExtension(extension)) {
            const QString handler = defaultHandlerForContentType(type);
            // The first type that is not ours settles the answer and saves the remaining
            // processes. An extension for which no type is known is passed over and does not make
            // the answer false.
            if (handler.isEmpty() || handler.compare(ours, Qt::CaseInsensitive) != 0)
                return false;
        }
    }
    return true;
}

void ExtensionHandler::setDefault()
{
    const QString ours = desktopFileName();
    for (const QString& extension : extensions()) {
        for (const QString& type : contentTypesForExtension(extension)) {
            if (!runXdgMime({QStringLiteral("default"), ours, type}))
                spdlog::info("Could not make {} the default for {}", ours.toStdString(), type.toStdString());
        }
    }
}
