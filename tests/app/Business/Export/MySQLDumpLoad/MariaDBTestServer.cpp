/*
 * Runs a throwaway mariadbd for one test process and talks to it through the command-line client.
 * The first start() call does the work in startOnce(): it checks the programs, gets the kept data
 * folder, copies it into m_folder, launches the server on the copy and polls the server's log
 * until it reports ready. Socket, log and data sit at fixed names inside m_folder, which is how
 * socketPath() and log() find them. query() is a layer over client(), and both need a successful
 * start() first. Each call runs a new client process, so session settings do not carry over to the
 * next.
 */
#include "MariaDBTestServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString ServerProgram = QStringLiteral("/usr/sbin/mariadbd");
const QString InstallProgram = QStringLiteral("/usr/bin/mariadb-install-db");
const QString ClientProgram = QStringLiteral("/usr/bin/mariadb");
// Limit for one run of a helper program: the version query, the install and each client() call, so
// a large dump has to load within these two minutes.
constexpr int ToolMilliseconds = 120000;
constexpr int ReadyMilliseconds = 60000;

// Small and quick: the data of a test is thrown away with it.
const QStringList StorageOptions{
    QStringLiteral("--innodb-log-file-size=4M"),        QStringLiteral("--innodb-buffer-pool-size=32M"),
    QStringLiteral("--innodb-flush-method=nosync"),     QStringLiteral("--innodb-doublewrite=0"),
    QStringLiteral("--innodb-flush-log-at-trx-commit=0"),
};

bool runningAsRoot()
{
    return geteuid() == 0;
}

// mariadbd refuses to run as root unless told to stay root.
QStringList userOption()
{
    return runningAsRoot() ? QStringList{QStringLiteral("--user=root")} : QStringList{};
}

// Copies a tree by rebasing each path: with `from` /k and `to` /d, /k/mysql/x becomes mysql/x and
// then /d/mysql/x. It relies on the iterator giving a folder before its contents, so that a file's
// parent exists already. QFile::copy does not overwrite, so `to` should be new; a failure leaves a
// partial copy behind.
bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator entries(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString source = entries.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        if (entries.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(source, target)) {
            return false;
        }
    }
    return true;
}

// The server's version line, so that a kept data folder is never used by another version.
QString serverVersion()
{
    QProcess process;
    process.start(ServerProgram, {QStringLiteral("--version")});
    // waitForFinished is also false when the program could not be started, so the empty string
    // covers that, a timeout and a bad exit code alike.
    if (!process.waitForFinished(ToolMilliseconds) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

MariaDBTestServer::MariaDBTestServer() = default;

MariaDBTestServer::~MariaDBTestServer()
{
    // The data is thrown away: no orderly shutdown is needed.
    if (m_server && m_server->state() != QProcess::NotRunning) {
        m_server->kill();
        // The server must be gone before the members are destroyed: m_server goes first, then
        // m_folder, which deletes the data files.
        m_server->waitForFinished(10000);
    }
}

bool MariaDBTestServer::required()
{
    // Only the exact text 1 counts; unset, empty or "true" all mean skipping.
    return qEnvironmentVariable("TABULO_REQUIRE_MARIADB") == QLatin1String("1");
}

// The folder's name carries the first 16 hexadecimal digits of the version line's SHA-256, so an
// upgraded server gets a new folder. The install options are not part of the name: a change to
// them shows only after the old folder is deleted. The result is shared between test programs, so
// copy it and never run a server on it.
QString MariaDBTestServer::keptDataFolder(std::string* problem)
{
    const QString version = serverVersion();
    if (version.isEmpty()) {
        *problem = "mariadbd --version failed";
        return QString();
    }
    const QString keptIn = QStringLiteral(TABULO_TEST_KEPT_DIR);
    const QString kept = QDir(keptIn).filePath(
        QStringLiteral("mariadb-%1")
            .arg(QString::fromLatin1(QCryptographicHash::hash(version.toUtf8(), QCryptographicHash::Sha256).toHex().left(16))));
    // The rename below puts a finished folder in place in one step, so finding the system
    // database's folder means the whole install is there.
    if (QFileInfo::exists(QDir(kept).filePath(QStringLiteral("mysql"))))
        return kept;
    // Made under a name of its own and renamed, so that test programs running at the same
    // time never see half a folder.
    const QString making = kept + QStringLiteral(".%1.making").arg(QCoreApplication::applicationPid());
    // Process ids come round again, so a run that was killed may have left a folder of this name.
    QDir(making).removeRecursively();
    if (!QDir().mkpath(making)) {
        *problem = "could not make " + making.toStdString();
        return QString();
    }
    // The bootstrap's temporary tables go to a folder of its own: in the shared temporary
    // folder, other tests' clean-ups could take them away while it runs.
    const QString scratch = making + QStringLiteral(".tmp");
    // The scratch folder lies beside `making`, not in it, so the rename does not carry it into the
    // kept folder.
    QDir(scratch).removeRecursively();
    if (!QDir().mkpath(scratch)) {
        *problem = "could not make " + scratch.toStdString();
        QDir(making).removeRecursively();
        return QString();
    }
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // The "normal" method gives root a plain login without a password, which lets client() connect
    // as root from whatever account runs the tests.
    install.start(InstallProgram, QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + making,
                                              QStringLiteral("--tmpdir=") + scratch,
                                              QStringLiteral("--auth-root-authentication-method=normal"),
                                              QStringLiteral("--skip-test-db"), QStringLiteral("--skip-name-resolve")}
                                      + userOption() + StorageOptions);
    // The exit status is checked as well because the exit code means nothing after a crash.
    const bool installed = install.waitForFinished(ToolMilliseconds) && install.exitStatus() == QProcess::NormalExit
                           && install.exitCode() == 0;
    QDir(scratch).removeRecursively();
    if (!installed) {
        *problem = "mariadb-install-db failed: " + install.errorString().toStdString() + " "
            + install.readAll().toStdString();
        QDir(making).removeRecursively();
        return QString();
    }
    if (!QDir().rename(making, kept)) {
        // Another test program was quicker.
        QDir(making).removeRecursively();
        // Losing the race is no failure: the winner's folder was made for the same version line
        // and serves as well.
        if (!QFileInfo::exists(QDir(kept).filePath(QStringLiteral("mysql")))) {
            *problem = "could not keep the data folder at " + kept.toStdString();
            return QString();
        }
    }
    return kept;
}

// A failure is remembered like a success, so a suite that calls this before each test waits for a
// broken server once only. `problem` is overwritten each time, with an empty text after a success.
bool MariaDBTestServer::start(std::string* problem)
{
    if (!m_attempted) {
        m_attempted = true;
        m_started = startOnce(&m_problem);
    }
    *problem = m_problem;
    return m_started;
}

bool MariaDBTestServer::startOnce(std::string* problem)
{
    for (const QString& program : {ServerProgram, InstallProgram, ClientProgram}) {
        if (!QFileInfo(program).isExecutable()) {
            *problem = "no " + program.toStdString()
                + " (Debian packages mariadb-server and mariadb-client; ./scripts/install-deps.sh --tests installs them)";
            return false;
        }
    }
    if (!m_folder.isValid()) {
        *problem = "no temporary folder";
        return false;
    }
    const QString kept = keptDataFolder(problem);
    if (kept.isEmpty())
        return false;
    const QString data = m_folder.filePath(QStringLiteral("data"));
    // The server writes to its data folder, so it gets a private copy and the kept one stays as
    // installed.
    if (!copyFolder(kept, data)) {
        *problem = "could not copy the kept data folder " + kept.toStdString();
        return false;
    }
    const QString temporary = m_folder.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temporary);

    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->setStandardOutputFile(m_folder.filePath(QStringLiteral("server.out")));
    // A test process that dies takes its server along.
    m_server->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // --no-defaults must come first.
    m_server->start(ServerProgram, QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                                               QStringLiteral("--socket=") + socketPath(),
                                               QStringLiteral("--pid-file=") + m_folder.filePath(QStringLiteral("server.pid")),
                                               QStringLiteral("--log-error=") + m_folder.filePath(QStringLiteral("server.log")),
                                               QStringLiteral("--tmpdir=") + temporary, QStringLiteral("--skip-networking")}
                                       + userOption() + StorageOptions);
    // This only tells that the program was launched; whether it takes connections is read from its
    // log below.
    if (!m_server->waitForStarted(10000)) {
        *problem = "mariadbd did not start: " + m_server->errorString().toStdString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ReadyMilliseconds && m_server->state() == QProcess::Running
           && !log().contains(QStringLiteral("ready for connections"))) {
        // Serves as a pause of at most 20 ms and also lets QProcess notice an exit: no event loop
        // runs here, so state() would otherwise stay at Running after the server died.
        m_server->waitForFinished(20);
    }
    // The loop also ends on a timeout or an exit, so both conditions are tested again.
    if (m_server->state() != QProcess::Running || !log().contains(QStringLiteral("ready for connections"))) {
        *problem = "mariadbd did not come up: " + log().toStdString();
        return false;
    }
    return true;
}

// Linux limits a unix socket's path to about 108 bytes, so keep the name short: the temporary
// folder's path counts too.
QString MariaDBTestServer::socketPath() const
{
    return m_folder.filePath(QStringLiteral("server.sock"));
}

QString MariaDBTestServer::log() const
{
    // Until the server has created the file the log reads as empty, which lets startOnce() poll
    // from the beginning.
    QFile file(m_folder.filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// `output` may be null, `problem` may not. After a bad exit `output` still holds what was printed
// before the error; when the client did not start or ran out of time it is left untouched. A mere
// warning on the error output counts as failure, even with exit code 0.
bool MariaDBTestServer::client(const QString& database, const QByteArray& input, const QStringList& arguments,
                               QByteArray* output, QString* problem) const
{
    QStringList all{QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socketPath(),
                    QStringLiteral("--user=root")};
    // The database name goes last, after the options, and --no-defaults has to stay first.
    all << arguments;
    if (!database.isEmpty())
        all << database;
    QProcess process;
    process.start(ClientProgram, all);
    if (!process.waitForStarted(10000)) {
        *problem = QStringLiteral("the client did not start: ") + process.errorString();
        return false;
    }
    process.write(input);
    // The channel closes once the pending input is written. Without that end of input the client
    // would wait for more until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(ToolMilliseconds)) {
        process.kill();
        process.waitForFinished(5000);
        *problem = QStringLiteral("the client did not end");
        return false;
    }
    const QByteArray errors = process.readAllStandardError();
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !errors.isEmpty()) {
        *problem = QStringLiteral("the client ended with %1: %2").arg(process.exitCode()).arg(QString::fromUtf8(errors));
        return false;
    }
    return true;
}

// `rows` is replaced on success and left alone on failure. --raw leaves tabs and line breaks in
// values unescaped, so such a value would split into extra fields or rows; select it through HEX()
// instead.
bool MariaDBTestServer::query(const QString& database, const QString& sql, QList<QStringList>* rows,
                              QString* problem) const
{
    QByteArray output;
    if (!client(database, sql.toUtf8(),
                {QStringLiteral("--batch"), QStringLiteral("--raw"), QStringLiteral("--skip-column-names"),
                 QStringLiteral("--default-character-set=utf8mb4")},
                &output, problem))
        return false;
    rows->clear();
    QList<QByteArray> lines = output.split('\n');
    // Each row ends in a line break, so the split leaves an empty last piece: "1\ta\n2\tb\n" gives
    // three pieces and two rows. Empty output gives one empty piece and no rows, while a single
    // empty value prints "\n" and stays one row.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    for (const QByteArray& line : lines)
        rows->append(QString::fromUtf8(line).split(QLatin1Char('\t')));
    return true;
}
