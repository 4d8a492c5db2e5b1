#pragma once

#include "VTError.h"

#include <QObject>
#include <QProcess>
#include <QPointer>
#include <QString>

#include <functional>

// Formats SQL through the formatter script of the application's resources, run by PHP
// (Debian's php-cli with its php-sql-formatter library). The SQL goes to the script on
// standard input and the formatted SQL comes back on standard output; the program is
// started with an argument list, never through a shell, and runs without blocking the
// main thread. A result counts only when PHP exits normally with status 0 and writes a
// non-empty, valid UTF-8 text; anything else is reported as an error that says why.
// Main thread only.
class VTQueryFormatter : public QObject
{
    Q_OBJECT
public:
    // A formatted text, or the reason there is none (error domain ErrorDomain).
    using Completion = std::function<void(const QString& formatted, const VTError* error)>;

    static constexpr const char* ErrorDomain = "com.veltrano.tabulo.queryformatter";
    enum ErrorCode {
        ErrorScriptUnavailable = 1,
        ErrorFailedToStart = 2,
        ErrorCrashed = 3,
        ErrorExitStatus = 4,
        ErrorEmptyOutput = 5,
        ErrorNotUTF8 = 6,
    };

    explicit VTQueryFormatter(QObject* parent = nullptr);
    ~VTQueryFormatter() override;

    // "/usr/bin/php" unless set otherwise.
    [[nodiscard]] const QString& phpProgram() const { return m_phpProgram; }
    void setPhpProgram(const QString& program) { m_phpProgram = program; }
    // The resource script, copied once per process into a private temporary folder,
    // unless set otherwise.
    [[nodiscard]] QString scriptPath() const;
    void setScriptPath(const QString& path) { m_scriptPath = path; }

    [[nodiscard]] bool isRunning() const { return m_process != nullptr; }
    // Starts formatting `sql`; `completion` runs exactly once, later, on the main thread,
    // unless the formatter is destroyed first (which stops PHP). Returns false, without
    // calling `completion`, while an earlier run is still going.
    bool format(const QString& sql, Completion completion);

    // The copy of the resource script, made on first use; empty when it cannot be made.
    [[nodiscard]] static QString resourceScriptPath(VTError* error = nullptr);

private:
    void finish(const QString& formatted, const VTError* error);

    QString m_phpProgram = QStringLiteral("/usr/bin/php");
    QString m_scriptPath;
    QPointer<QProcess> m_process;
    Completion m_completion;
};
