#include "SQLite2Helper.h"
#include "SQLiteLexer.h"

#include "SQLite2Reader.h"
#include "SQLite2SchemaRewriter.h"
#include "SQLite2SchemaText.h"
#include "SQLite2Writer.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSideFile.h"
#include "SQLiteTable.h"
#include "VTFileCopier.h"
#include "VTFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <cmath>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text a REAL is written as: SQLite's own, 15 significant digits, where both the
// SQLite 2 library and a correct reader give the same double back for it; else one that
// they do (1/3, DBL_MAX, 1e-300: see SQLite2Format::numberText).
QByteArray realText(const QByteArray& sqliteText, double value)
{
    if (!std::isfinite(value) || SQLite2Format::readsBackAs(sqliteText, value))
        return sqliteText;
    return SQLite2Format::numberText(value);
}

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

// Whether SQLite 3 makes a number of a text that reads as one in a column declared
// `type`: its affinity is INTEGER, REAL or NUMERIC, not TEXT or BLOB.
bool convertsNumbers(const QString& type)
{
    const auto has = [&](const char* word) { return type.contains(QLatin1String(word), Qt::CaseInsensitive); };
    if (has("INT"))
        return true;
    return !(has("CHAR") || has("CLOB") || has("TEXT") || has("BLOB") || type.trimmed().isEmpty());
}

// The number a stored text names where SQLite 3 would read a REAL from it (a fraction, an
// exponent, or an integer beyond 64 bits), read with correct rounding: SQLite's own
// reading is off by a unit in the last place for some; and an infinity, which the export
// stores as SQLite 3's text of it ("Inf", "-Inf"). None for other texts, which SQLite
// reads exactly or keeps as text.
std::optional<double> realFromText(QByteArrayView text)
{
    // An infinity is stored as SQLite 3 writes it as text.
    if (text == "Inf")
        return std::numeric_limits<double>::infinity();
    if (text == "-Inf")
        return -std::numeric_limits<double>::infinity();
    if (!SQLite2Format::isNumber(text))
        return std::nullopt;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const bool integral = std::none_of(begin, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; });
    if (integral) {
        qint64 whole = 0;
        const auto [at, problem] = std::from_chars(begin, end, whole);
        if (problem == std::errc() && at == end)
            return std::nullopt;
    }
    double value = 0;
    const auto [at, problem] = std::from_chars(begin, end, value);
    if (problem != std::errc() || at != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The columns of a table as SQLite 3 reads its CREATE text, and the one that holds the
// rowid (an INTEGER PRIMARY KEY, which the file stores as NULL in the record), or -1;
// `numeric` gets whether each column makes numbers of texts (convertsNumbers).
bool tableColumns(SQLiteConnection& database, const QString& table, QStringList* columns, int* rowidColumn,
                  QList<bool>* numeric, VTError* error)
{
    columns->clear();
    numeric->clear();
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
        numeric->append(convertsNumbers(cursor->value(1).toString()));
    }
    if (cursor->stepError().isSet())
        return fail(error, upgradeError(cursor->stepError().localizedDescription()));
    if (keyColumns == 1)
        *rowidColumn = integerKey;
    return true;
}

// Copies every row of one table; values travel as text (the column affinities of the
// CREATE statement give them their types) but for REALs, which travel as the numbers
// their texts name; the rowid column takes the row's key.
bool copyRows(SQLite2Reader& reader, SQLiteConnection& database, const SQLite2Reader::MasterEntry& entry,
              VTError* error)
{
    QStringList columns;
    QList<bool> numeric;
    int rowidColumn = -1;
    if (!tableColumns(database, entry.name, &columns, &rowidColumn, &numeric, error))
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
                    else if (size_t(i) < fields.size() && fields[size_t(i)]) {
                        const std::optional<double> real =
                            numeric.at(i) ? realFromText(*fields[size_t(i)]) : std::nullopt;
                        if (real)
                            arguments.append(*real);
                        else
                            arguments.append(SQLite2Format::valueFromBytes(*fields[size_t(i)]));
                    }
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

// Puts the file at `newPath` in the place of `path` (both in one folder) in one rename,
// so that a kill at any moment leaves the one or the other under the user's name. The new
// file takes the old one's mode and, where the process may, its owner and group.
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
    if (::rename(source.constData(), target.constData()) != 0)
        return fail(error, VTFileCopier::posixError(errno, path));
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// Export ------------------------------------------------------------------------------

// A parenthesised DEFAULT value loses its parentheses: SQLite 2 takes only a literal.
QString unwrapDefaults(const QString& sql)
{
    static const QRegularExpression expression(QStringLiteral("DEFAULT\\s*(\\([^)]*\\))"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString text = sql;
    qsizetype from = 0;
    while (true) {
        const QRegularExpressionMatch match = expression.match(text, from);
        if (!match.hasMatch())
            break;
        spdlog::info("Replacing1: {}", match.captured(1).toStdString());
        QString value = match.captured(1).trimmed();
        if (value.startsWith(QLatin1Char('(')) && value.endsWith(QLatin1Char(')')))
            value = value.mid(1, value.size() - 2);
        const QString replacement = QLatin1Char(' ') + value;
        text.replace(match.capturedStart(1), match.capturedLength(1), replacement);
        from = match.capturedStart(1) + replacement.size();
    }
    return text;
}

VTError tableError(const QString& table, const QString& reason)
{
    return upgradeError(vtFormat("The table “%@” cannot be written to an SQLite 2 file: %@.", table, reason));
}

// One row of the new file's schema table (its rowid is given when the table is written).
using MasterRow = SQLite2Reader::MasterEntry;

// An index of a table being written: its columns, and the keys its rows give.
struct IndexKeys
{
    QString name;
    QList<int> columns;
    QList<bool> text;
    std::vector<QByteArray> keys;
};

bool writeTree(SQLite2Writer& writer, std::vector<QByteArray>& keys, quint32* root, VTError* error)
{
    std::sort(keys.begin(), keys.end(),
              [](const QByteArray& a, const QByteArray& b) { return SQLite2Format::compareKeys(a, b) < 0; });
    writer.beginTree();
    for (const QByteArray& key : keys) {
        if (!writer.append(key, QByteArrayView(), error))
            return false;
    }
    *root = writer.endTree(error);
    return *root != 0;
}

// Writes one table's rows, in rowid order, then its automatic indexes (their schema rows
// follow the table's, as the library makes them while it creates the table), then the
// explicit indexes given, whose roots go to `indexRoots`.
bool writeTable(SQLiteConnection& connection, SQLite2Writer& writer, const SQLite2SchemaRewriter::Table& table,
                const QList<SQLite2SchemaRewriter::Index>& explicitIndexes, QList<MasterRow>* master,
                QHash<QString, quint32>* indexRoots, VTError* error)
{
    auto info = connection.executeQuery(QStringLiteral("SELECT count(*) FROM pragma_table_info(?)"), {table.name});
    if (!info || !info->next() || info->value(0).toLongLong() != table.columns.size())
        return fail(error, tableError(table.name, QStringLiteral("its columns cannot be read")));
    info.reset();

    std::vector<IndexKeys> indexes;
    const auto addIndex = [&](const QString& name, const QStringList& columns) {
        IndexKeys index{name, {}, {}, {}};
        for (const QString& column : columns) {
            const int position = table.columnIndex(column);
            index.columns.append(position);
            index.text.append(position >= 0 && SQLite2Format::isTextType(table.types.value(position)));
        }
        indexes.push_back(std::move(index));
    };
    for (qsizetype i = 0; i < table.automaticIndexes.size(); ++i)
        addIndex(vtFormat("(%@ autoindex %d)", table.name, int(i + 1)), table.automaticIndexes[i]);
    for (const SQLite2SchemaRewriter::Index& index : explicitIndexes)
        addIndex(index.name, index.columns);

    // The row's key: SQLite 2's INTEGER PRIMARY KEY column (which SQLite 3 may keep apart
    // from its rowid, when declared DESC), else the rowid under a name no column takes.
    QString key;
    if (table.rowidColumn >= 0) {
        key = SQLiteTable::escapeTableNamed(table.columns[table.rowidColumn]);
    } else {
        for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
            if (table.columnIndex(QLatin1String(candidate)) < 0) {
                key = QLatin1String(candidate);
                break;
            }
        }
    }
    if (key.isEmpty())
        return fail(error, tableError(table.name, QStringLiteral("its rowid cannot be read")));
    // Per column: its text, its type and, for a REAL, the value itself (see realText).
    QStringList selected{key, vtFormat("typeof(%@)", key)};
    for (const QString& column : table.columns) {
        const QString name = SQLiteTable::escapeTableNamed(column);
        selected << vtFormat("CAST(%@ AS TEXT)", name) << vtFormat("typeof(%@)", name)
                 << vtFormat("CASE WHEN typeof(%@) = 'real' THEN %@ END", name, name);
    }
    auto cursor = connection.executeQuery(vtFormat("SELECT %@ FROM %@ ORDER BY %@", selected.join(QStringLiteral(", ")),
                                                   SQLiteTable::escapeTableNamed(table.name), key));
    if (!cursor)
        return fail(error, upgradeError(connection.lastError().localizedDescription()));

    writer.beginTree();
    const size_t columnCount = size_t(table.columns.size());
    std::vector<QByteArray> texts(columnCount);
    SQLite2Format::Fields fields(columnCount);
    while (cursor->next()) {
        if (cursor->value(1).toString() != QLatin1String("integer"))
            return fail(error, tableError(table.name, vtFormat("its INTEGER PRIMARY KEY “%@” holds a value that is not "
                                                               "an integer",
                                                               table.columns.value(table.rowidColumn))));
        const qint64 id = cursor->value(0).toLongLong();
        if (id < std::numeric_limits<qint32>::min() || id > std::numeric_limits<qint32>::max())
            return fail(error, tableError(table.name, vtFormat("its rowid %lld is beyond the 32 bits of SQLite 2's rowids", id)));
        for (size_t i = 0; i < columnCount; ++i) {
            const QString type = cursor->value(int(3 + 3 * i)).toString();
            if (int(i) == table.rowidColumn || type == QLatin1String("null")) {
                // The INTEGER PRIMARY KEY lives in the row's key; its field stays empty.
                fields[i] = std::nullopt;
                continue;
            }
            if (type == QLatin1String("blob"))
                return fail(error, tableError(table.name, vtFormat("its column “%@” holds binary data, and SQLite 2 "
                                                                   "stores only texts",
                                                                   table.columns[qsizetype(i)])));
            const QVariant value = cursor->value(int(2 + 3 * i));
            texts[i] = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
            if (type == QLatin1String("real"))
                texts[i] = realText(texts[i], cursor->value(int(4 + 3 * i)).toDouble());
            if (texts[i].contains('\0'))
                return fail(error, tableError(table.name, vtFormat("its column “%@” holds a text with a NUL character, "
                                                                   "which SQLite 2 cannot store",
                                                                   table.columns[qsizetype(i)])));
            fields[i] = QByteArrayView(texts[i]);
        }
        const QByteArray record = SQLite2Format::encodeRecord(fields);
        if (record.size() > SQLite2Format::MaxRecordSize)
            return fail(error, tableError(table.name, vtFormat("a row of %lld bytes is longer than SQLite 2 allows",
                                                               qint64(record.size()))));
        if (!writer.append(SQLite2Format::tableKey(qint32(id)), record, error))
            return false;
        for (IndexKeys& index : indexes) {
            index.keys.push_back(SQLite2Format::indexKey(fields, qint32(id), index.columns, index.text, table.rowidColumn));
            if (index.keys.back().size() > SQLite2Format::MaxRecordSize)
                return fail(error, tableError(table.name, vtFormat("a key of the index “%@” is longer than SQLite 2 "
                                                                   "allows",
                                                                   index.name)));
        }
    }
    if (cursor->stepError().isSet())
        return fail(error, upgradeError(cursor->stepError().localizedDescription()));
    cursor.reset();
    const quint32 root = writer.endTree(error);
    if (!root)
        return false;
    master->append({0, QStringLiteral("table"), table.name, table.name, root, table.sql});
    for (size_t i = 0; i < indexes.size(); ++i) {
        quint32 indexRoot = 0;
        if (!writeTree(writer, indexes[i].keys, &indexRoot, error))
            return false;
        if (i < size_t(table.automaticIndexes.size()))
            master->append({0, QStringLiteral("index"), indexes[i].name, table.name, indexRoot, std::nullopt});
        else
            indexRoots->insert(SQLiteLexer::foldedName(indexes[i].name), indexRoot);
    }
    return true;
}

VTError fileError(const QFileDevice& file, const QString& path)
{
    return VTError(VTFileCopier::ErrorDomain, file.error(), vtFormat("%@: %@", QFileInfo(path).fileName(), file.errorString()),
                   {{QStringLiteral("path"), path}});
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
    // What an earlier upgrade that was killed left there goes first. The new file stays
    // locked while it has its name, so that only a killed upgrade's file is ever taken for
    // a leftover.
    SQLiteSideFile::removeLeftovers(path);
    QString newPath;
    int code = 0;
    const int lock = SQLiteSideFile::create(path, SQLiteSideFile::UpgradeKind, &newPath, &code);
    if (lock < 0)
        return fail(error, upgradeError(vtFormat("The upgraded database cannot be written beside “%@”: %@",
                                                 QFileInfo(path).fileName(),
                                                 VTFileCopier::posixError(code, QString()).localizedDescription())));
    const bool done = writeDatabase(reader, early, late, newPath, error) && replaceFile(newPath, path, error);
    QFile::remove(newPath + QStringLiteral("-journal"));
    // Once renamed, the name is no longer the new file's to remove.
    if (!done)
        QFile::remove(newPath);
    // SQLite has closed the file: closing the lock's descriptor takes none of its locks.
    ::close(lock);
    return done;
}

bool SQLite2Helper::exportDatabase(SQLiteConnection& connection, const QString& path, VTError* error)
{
    spdlog::info("Going to save sqlite2 file to: {}", path.toStdString());
    struct SchemaRow
    {
        QString type;
        QString name;
        QString table;
        QString sql;
    };
    QList<SchemaRow> early;
    QList<SchemaRow> late;
    {
        auto cursor =
            connection.executeQuery(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"));
        if (!cursor)
            return fail(error, upgradeError(connection.lastError().localizedDescription()));
        while (cursor->next()) {
            const SchemaRow row{cursor->value(0).toString(), cursor->value(1).toString(), cursor->value(2).toString(),
                                cursor->value(3).toString()};
            if (isReservedName(row.name) || row.sql.trimmed().isEmpty())
                continue;
            (isTableOrView(row.type) ? early : late).append(row);
        }
        if (cursor->stepError().isSet())
            return fail(error, upgradeError(cursor->stepError().localizedDescription()));
    }

    // Every definition first: nothing is written unless SQLite 2 can hold them all.
    QString problem;
    QList<SQLite2SchemaRewriter::Table> tables;
    QHash<QString, QList<SQLite2SchemaRewriter::Index>> indexesOfTable;
    QHash<QString, QString> viewSQL;
    QList<MasterRow> lateRows;
    for (const SchemaRow& row : std::as_const(early)) {
        if (row.type.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0) {
            SQLite2SchemaRewriter::Table table;
            if (!SQLite2SchemaRewriter::rewriteTable(unwrapDefaults(row.sql), row.name, &table, &problem))
                return fail(error, upgradeError(problem));
            tables.append(table);
        } else {
            QString sql;
            if (!SQLite2SchemaRewriter::rewriteOther(row.sql, row.name, &sql, &problem))
                return fail(error, upgradeError(problem));
            viewSQL.insert(row.name, sql);
        }
    }
    for (const SchemaRow& row : std::as_const(late)) {
        if (row.type.compare(QLatin1String("index"), Qt::CaseInsensitive) == 0) {
            SQLite2SchemaRewriter::Index index;
            if (!SQLite2SchemaRewriter::rewriteIndex(row.sql, row.name, &index, &problem))
                return fail(error, upgradeError(problem));
            const auto table = std::find_if(tables.cbegin(), tables.cend(), [&](const SQLite2SchemaRewriter::Table& t) {
                return SQLiteLexer::sameText(t.name, index.table);
            });
            for (const QString& column : std::as_const(index.columns)) {
                if (table == tables.cend() || table->columnIndex(column) < 0)
                    return fail(error, upgradeError(vtFormat("The index “%@” cannot be written to an SQLite 2 file: "
                                                             "its columns are not those of a table.",
                                                             row.name)));
            }
            indexesOfTable[SQLiteLexer::foldedName(table->name)].append(index);
            lateRows.append({0, QStringLiteral("index"), row.name, row.table, 0, index.sql});
        } else {
            QString sql;
            if (!SQLite2SchemaRewriter::rewriteOther(row.sql, row.name, &sql, &problem))
                return fail(error, upgradeError(problem));
            lateRows.append({0, row.type, row.name, row.table, 0, sql});
        }
    }

    // Written beside the destination and moved there once complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, fileError(file, path));
    SQLite2Writer writer(&file);
    QList<MasterRow> master;
    QHash<QString, quint32> indexRoots;
    qsizetype nextTable = 0;
    for (const SchemaRow& row : std::as_const(early)) {
        if (row.type.compare(QLatin1String("table"), Qt::CaseInsensitive) != 0) {
            master.append({0, QStringLiteral("view"), row.name, row.table, 0, viewSQL.value(row.name)});
            continue;
        }
        const SQLite2SchemaRewriter::Table& table = tables[nextTable++];
        if (!writeTable(connection, writer, table, indexesOfTable.value(SQLiteLexer::foldedName(table.name)), &master, &indexRoots,
                        error))
            return false;
    }
    for (MasterRow row : std::as_const(lateRows)) {
        if (row.type == QLatin1String("index"))
            row.rootPage = indexRoots.value(SQLiteLexer::foldedName(row.name));
        master.append(row);
    }

    writer.beginTree(SQLite2Format::MasterRootPage);
    for (qsizetype i = 0; i < master.size(); ++i) {
        const MasterRow& row = master[i];
        const QByteArray type = row.type.toUtf8();
        const QByteArray name = row.name.toUtf8();
        const QByteArray table = row.tableName.toUtf8();
        const QByteArray root = QByteArray::number(row.rootPage);
        const QByteArray sql = row.sql ? row.sql->toUtf8() : QByteArray();
        const SQLite2Format::Fields fields{QByteArrayView(type), QByteArrayView(name), QByteArrayView(table),
                                           QByteArrayView(root),
                                           row.sql ? SQLite2Format::Field(QByteArrayView(sql)) : std::nullopt};
        if (!writer.append(SQLite2Format::tableKey(qint32(i + 1)), SQLite2Format::encodeRecord(fields), error))
            return false;
    }
    if (!writer.endTree(error) || !writer.finish(1, error))
        return false;
    if (!file.commit())
        return fail(error, fileError(file, path));
    return true;
}
