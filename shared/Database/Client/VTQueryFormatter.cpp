/*
 * Formats SQL by running a PHP script in a child process that reads the SQL on standard input and
 * writes the result to standard output. format() only starts the work; the outcome arrives later
 * through signals, which lead to finish(), where the process is released and the completion gets
 * either the text or an error. m_process is set while a process is in use and makes format()
 * refuse another run. The bundled script is copied to disk when first needed, and that copy is
 * shared by the formatters that have no script path of their own.
 */
#include "VTQueryFormatter.h"

#include "VTAssert.h"
#include "VTLogHelper.h"

#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr const char* ResourceScript = ":/Formatters/SQLFormatter.php";
// How much of PHP's error stream an error message quotes.
constexpr qsizetype QuotedErrorLength = 2000;

VTError formatterError(int code, const QString& description)
{
    return VTError(QString::fromLatin1(VTQueryFormatter::ErrorDomain), code, description);
}

} // namespace

VTQueryFormatter::VTQueryFormatter(QObject* parent)
    : QObject(parent)
{
}

VTQueryFormatter::~VTQueryFormatter()
{
    if (m_process) {
        // Nobody is left to hear the answer.
        m_process->disconnect(this);
        // The signals are cut first because the wait below can emit finished(), which would call
        // the completion from inside this destructor. The wait blocks for at most one second.
        m_process->kill();
        m_process->waitForFinished(1000);
        delete m_process;
    }
}

QString VTQueryFormatter::resourceScriptPath(VTError* error)
{
    VT_ASSERT_MAIN_THREAD();
    // PHP cannot read the compiled-in resources: the script is copied into a folder only
    // this user can read, which lives as long as the process.
    static std::unique_ptr<QTemporaryDir> folder;
    static QString path;
    // The file is looked for on each call, since a temporary folder may be emptied while the
    // program runs; a lost script is copied again.
    if (!path.isEmpty() && QFile::exists(path))
        return path;
    if (!folder || !folder->isValid())
        folder = std::make_unique<QTemporaryDir>();
    const QString target = folder->isValid() ? folder->filePath(QStringLiteral("SQLFormatter.php")) : QString();
    // QFile::copy never overwrites, so a leftover file would make it fail.
    QFile::remove(target);
    if (target.isEmpty() || !QFile::copy(QString::fromLatin1(ResourceScript), target)) {
        if (error)
            *error = formatterError(ErrorScriptUnavailable,
                                    QStringLiteral("The SQL formatter script could not be prepared."));
        return QString();
    }
    // A file copied from the resources is read-only; with owner write permission, a later removal
    // also works on platforms that refuse to delete read-only files.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    path = target;
    return path;
}

QString VTQueryFormatter::scriptPath() const
{
    // The reason for a failure is dropped here and shows only as an empty path; format() resolves
    // the script itself to keep the error.
    return m_scriptPath.isEmpty() ? resourceScriptPath() : m_scriptPath;
}

// True means accepted, not formatted: even a missing script returns true and fails through the
// completion. After false the given completion is never called, and the running one stays in
// place.
bool VTQueryFormatter::format(const QString& sql, Completion completion)
{
    VT_ASSERT_MAIN_THREAD();
    if (m_process)
        return false;
    m_completion = std::move(completion);

    VTError scriptError;
    const QString script = m_scriptPath.isEmpty() ? resourceScriptPath(&scriptError) : m_scriptPath;
    if (script.isEmpty()) {
        // Reported from the event loop, like every other outcome.
        QMetaObject::invokeMethod(
            this, [this, scriptError] { finish(QString(), &scriptError); }, Qt::QueuedConnection);
        return true;
    }

    auto* process = new QProcess(this);
    m_process = process;
    process->setProgram(m_phpProgram);
    // PHP's own warnings must not end up in the formatted text.
    process->setArguments({QStringLiteral("-d"), QStringLiteral("display_errors=stderr"), script});
    process->setProcessChannelMode(QProcess::SeparateChannels);

    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError processError) {
        if (processError != QProcess::FailedToStart || process != m_process)
            return; // crashes and write errors end in finished()
        const VTError error = formatterError(
            ErrorFailedToStart, QStringLiteral("PHP could not be started (%1): %2. The SQL formatter needs PHP with "
                                               "the php-sql-formatter library.")
                                    .arg(m_phpProgram, process->errorString()));
        finish(QString(), &error);
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus exitStatus) {
        // A late signal from a process already released must not end a newer run.
        if (process != m_process)
            return;
        const QByteArray output = process->readAllStandardOutput();
        const QString errorOutput = QString::fromUtf8(process->readAllStandardError()).trimmed();
        const QString detail = errorOutput.isEmpty() ? QString() : QStringLiteral("\n\n") + errorOutput.left(QuotedErrorLength);
        // Tested before the exit code, which means something only after a normal exit.
        if (exitStatus != QProcess::NormalExit) {
            const VTError error = formatterError(ErrorCrashed, QStringLiteral("The SQL formatter stopped unexpectedly.") + detail);
            finish(QString(), &error);
            return;
        }
        if (exitCode != 0) {
            const VTError error = formatterError(
                ErrorExitStatus, QStringLiteral("The SQL formatter failed with exit status %1.").arg(exitCode) + detail);
            finish(QString(), &error);
            return;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString formatted = decoder.decode(output);
        if (decoder.hasError()) {
            const VTError error = formatterError(ErrorNotUTF8, QStringLiteral("The SQL formatter's output is not valid UTF-8 text."));
            finish(QString(), &error);
            return;
        }
        // Exit status 0 without output still counts as a failure, so a null error always comes
        // with some text.
        if (formatted.isEmpty()) {
            const VTError error = formatterError(ErrorEmptyOutput, QStringLiteral("The SQL formatter returned no text.") + detail);
            finish(QString(), &error);
            return;
        }
        // Warnings beside usable output are logged and do not fail the run.
        if (!errorOutput.isEmpty())
            VTLogHelper::sharedInstance().logMessage(QStringLiteral("SQL formatter warnings: %@"), errorOutput.left(QuotedErrorLength));
        finish(formatted, nullptr);
    });

    process->start();
    // The SQL travels on standard input only; Qt writes it as PHP reads it.
    process->write(sql.toUtf8());
    // Qt closes the channel once the pending SQL is written, which gives PHP its end of input. The
    // local pointer is used because finish() clears m_process if start() reports a failure before
    // returning; deleteLater keeps the object alive until then.
    process->closeWriteChannel();
    return true;
}

void VTQueryFormatter::finish(const QString& formatted, const VTError* error)
{
    if (m_process) {
        m_process->disconnect(this);
        // This can run inside one of the process's own signals, where an immediate delete would
        // destroy the sender while it is still emitting.
        m_process->deleteLater();
        m_process = nullptr;
    }
    // The completion is moved out and m_process is already null before the call, so the completion
    // may start the next format() without its new state being overwritten here. The error pointer
    // is good only during the call.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(formatted, error);
}
