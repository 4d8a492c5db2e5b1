#include "SQLite2Helper.h"

#include "SQLite2Reader.h"
#include "SQLite2SchemaText.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "VTFileCopier.h"
#include "VTFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fail(VTError* error, const VTError& value)
{
    VTError::assign(error, value);
    return false;
}

VTError upgradeError(const QString& message)
{
    return VTError(SQLite2Helper::ErrorDomain, SQLite2Helper::ErrorCode, message);
}

// Names the library keeps for itself: its schema table and automatic indexes. A name
// that merely starts with "sqlite" belongs to the user.
bool isReservedName(const QString& name)
{
    return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

bool isTableOrView(const QString& type)
{
    return type.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0
        || type.compare(QLatin1String("view"), Qt::CaseInsensitive) == 0;
}

// The schema rows to carry over, each checked to be the one CREATE statement its type
// names: tables and views first (the rows go in between), then indexes and triggers.
bool collectSchema(const QList<SQLite2Reader::MasterEntry>& master, QList<SQLite2Reader::MasterEntry>* early,
                   QList<SQLite2Reader::MasterEntry>* late, VTError* error)
{
    for (const SQLite2Reader::MasterEntry& entry : master) {
        if (isReservedName(entry.name))
            continue;
        const bool first = isTableOrView(entry.type);
        // Automatic indexes of PRIMARY KEY and UNIQUE have no text: SQLite 3 makes its own
        // from the CREATE TABLE.
        if (!first && (!entry.sql || entry.sql->trimmed().isEmpty()))
            continue;
        if (!entry.sql || SQLite2SchemaText::createdObjectType(*entry.sql) != entry.type.toLower())
            return fail(error, upgradeError(vtFormat("The schema of “%@” is not a single CREATE %@ statement.",
                                                     entry.name, entry.type.toUpper())));
        (first ? early : late)->append(entry);
    }
    return true;
}

// The columns of a table as SQLite 3 reads its CREATE text, and the one that holds the
// rowid (an INTEGER PRIMARY KEY, which the file stores as NULL in the record), or -1.
bool tableColumns(SQLiteConnection& database, const QString& table, QStringList* columns, int* rowidColumn,
                  VTError* error)
{
    columns->clear();
    *rowidColumn = -1;
    auto cursor = database.executeQuery(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid"),
                                        QVariantList{table});
    if (!cursor)
        return fail(error, upgradeError(database.lastError().localizedDescription()));
    int keyColumns = 0;
    int integerKey = -1;
    while (cursor->next()) {
        if (cursor->value(2).toLongLong() > 0) {
            ++keyColumns;
            if (cursor->value(1).toString().trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                integerKey = int(columns->size());
        }
        columns->append(cursor->value(0).toString());
    }
    if (cursor->stepError().isSet())
        return fail(error, upgradeError(cursor->stepError().localizedDescription()));
    if (keyColumns == 1)
        *rowidColumn = integerKey;
    return true;
}

// Copies every row of one table; values travel as text (the column affinities of the
// CREATE statement give them their types), the rowid column takes the row's key.
bool copyRows(SQLite2Reader& reader, SQLiteConnection& database, const SQLite2Reader::MasterEntry& entry,
              VTError* error)
{
    QStringList columns;
    int rowidColumn = -1;
    if (!tableColumns(database, entry.name, &columns, &rowidColumn, error))
        return false;
    if (entry.rootPage < 2 || entry.rootPage > reader.pageCount())
        return fail(error, upgradeError(QStringLiteral("database disk image is malformed")));
    QStringList names;
    QStringList placeholders;
    for (const QString& column : std::as_const(columns)) {
        names.append(SQLiteTable::escapeTableNamed(column));
        placeholders.append(QStringLiteral("?"));
    }
    const QString insert = vtFormat("INSERT INTO %@ (%@) VALUES (%@)", SQLiteTable::escapeTableNamed(entry.name),
                                    names.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')));
    spdlog::info("Upgrade paramsArray contains: {}.", columns.join(QStringLiteral(", ")).toStdString());

    VTError readError;
    QVariantList arguments;
    const bool copied = database.executeUpdateBatch(insert, [&](const SQLiteConnection::UpdateRunner& run) {
        return reader.forEachRow(
            quint32(entry.rootPage),
            [&](qint32 rowid, const SQLite2Format::Fields& fields) {
                arguments.clear();
                for (qsizetype i = 0; i < columns.size(); ++i) {
                    if (i == rowidColumn)
                        arguments.append(qint64(rowid));
                    else if (size_t(i) < fields.size() && fields[size_t(i)])
                        arguments.append(SQLite2Format::textFromBytes(*fields[size_t(i)]));
                    else
                        arguments.append(QVariant());
                }
                return run(arguments);
            },
            &readError);
    });
    if (copied)
        return true;
    if (readError.isSet())
        return fail(error, upgradeError(readError.localizedDescription()));
    spdlog::error("We have an error: {}", database.lastError().localizedDescription().toStdString());
    return fail(error, upgradeError(database.lastError().localizedDescription()));
}

bool writeDatabase(SQLite2Reader& reader, const QList<SQLite2Reader::MasterEntry>& early,
                   const QList<SQLite2Reader::MasterEntry>& late, const QString& path, VTError* error)
{
    SQLiteConnection database(path);
    if (!database.open())
        return fail(error, upgradeError(database.lastError().localizedDescription()));
    const auto run = [&](const QString& sql) {
        spdlog::info("{} with params: (null)", sql.toStdString());
        if (database.executeUpdate(sql))
            return true;
        spdlog::error("We have an error: {}", database.lastError().localizedDescription().toStdString());
        return fail(error, upgradeError(database.lastError().localizedDescription()));
    };
    bool written = database.beginTransaction();
    if (!written)
        fail(error, upgradeError(database.lastError().localizedDescription()));
    for (qsizetype i = 0; written && i < early.size(); ++i)
        written = run(*early[i].sql);
    for (qsizetype i = 0; written && i < early.size(); ++i) {
        if (early[i].type.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0)
            written = copyRows(reader, database, early[i], error);
    }
    for (qsizetype i = 0; written && i < late.size(); ++i)
        written = run(*late[i].sql);
    if (written && !database.commit())
        written = fail(error, upgradeError(database.lastError().localizedDescription()));
    if (!written && database.inTransaction())
        database.rollback();
    database.close();
    return written;
}

// Puts the file at `newPath` in the place of `path` (both in one folder) in one rename.
// The old file is first kept under a backup name, which goes once the new file is in, so
// that until then the old content is never without a name. The new file takes the old
// one's mode and, where the process may, its owner and group.
bool replaceFile(const QString& newPath, const QString& path, VTError* error)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray source = QFile::encodeName(newPath);
    struct stat old {};
    if (::stat(target.constData(), &old) == 0) {
        ::chmod(source.constData(), old.st_mode & 07777);
        if (::chown(source.constData(), old.st_uid, old.st_gid) != 0)
            spdlog::info("The upgraded database keeps its own owner: {}", std::strerror(errno));
    }
    QByteArray backup;
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QByteArray name = attempt == 1 ? target + ".bak" : target + ' ' + QByteArray::number(attempt) + ".bak";
        if (::link(target.constData(), name.constData()) == 0) {
            backup = name;
            break;
        }
        // A file system without hard links still replaces in one rename.
        if (errno != EEXIST)
            break;
    }
    if (::rename(source.constData(), target.constData()) != 0) {
        const int code = errno;
        if (!backup.isEmpty())
            ::unlink(backup.constData());
        return fail(error, VTFileCopier::posixError(code, path));
    }
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    if (!backup.isEmpty())
        ::unlink(backup.constData());
    return true;
}

} // namespace

bool SQLite2Helper::isSQLite2Database(const QString& path)
{
    SQLite2Reader reader;
    VTError error;
    if (!reader.open(path, &error))
        return false;
    QList<SQLite2Reader::MasterEntry> master;
    const bool read = reader.readMaster(&master, &error);
    // The library's result codes: done, or corrupt.
    spdlog::info("sqlite_step: Result is: {}", read ? 101 : 11);
    if (!read)
        return false;
    return std::any_of(master.cbegin(), master.cend(),
                       [](const SQLite2Reader::MasterEntry& entry) { return !isReservedName(entry.name); });
}

bool SQLite2Helper::upgradeDatabaseToV3(const QString& path, VTError* error)
{
    SQLite2Reader reader;
    VTError readError;
    if (!reader.open(path, &readError))
        return fail(error, VTError(OpenErrorDomain, 0, readError.localizedDescription()));
    QList<SQLite2Reader::MasterEntry> master;
    if (!reader.readMaster(&master, &readError))
        return fail(error, upgradeError(readError.localizedDescription()));
    QList<SQLite2Reader::MasterEntry> early;
    QList<SQLite2Reader::MasterEntry> late;
    if (!collectSchema(master, &early, &late, error))
        return false;

    // Beside the user's file: the rename that puts it in place cannot cross file systems.
    const QFileInfo info(path);
    QTemporaryFile file(info.absoluteDir().filePath(QStringLiteral(".%1.upgrade-XXXXXX").arg(info.fileName())));
    if (!file.open())
        return fail(error, upgradeError(vtFormat("The upgraded database cannot be written beside “%@”: %@",
                                                 info.fileName(), file.errorString())));
    const QString newPath = file.fileName();
    file.close();
    const bool done = writeDatabase(reader, early, late, newPath, error) && replaceFile(newPath, path, error);
    QFile::remove(newPath + QStringLiteral("-journal"));
    // Once renamed, the name is no longer the temporary file's to remove.
    file.setAutoRemove(!done);
    return done;
}
