/*
 * Reads an Access file through libmdb and turns its user tables into SQL text: DROP, CREATE and
 * INSERT statements for SQLite, or DROP and CREATE for MySQL. createSQLiteScript takes the names
 * from tableNames and, table by table, puts the schema before one INSERT for each row that
 * dataForTable read. tableNames, columnsOfTable and dataForTable each open a session of their own,
 * so they share nothing but the path, and a table is looked up again by its name. Cell bytes
 * become values in cellValue or oleCellValue before sqlLiteral writes them.
 */
#include "AccessHelper.h"

#include "MDBLibrary.h"
#include "NSDataHexDump.h"
#include "SQLiteTable.h"
#include "SQLiteValueLiteral.h"
#include "VTFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>
#include <vector>

namespace {

const MDBLibrary& mdbLibrary()
{
    return MDBLibrary::shared();
}

void logLine(const QString& line)
{
    spdlog::info("{}", line.toStdString());
}

// One libmdb session on the file: opened read-only, with the calling thread switched to
// the C locale for as long as the session lasts (libmdb prints numbers and dates with
// the thread's locale: a German locale would give "0,5" and "16.11.1994").
class AccessFile
{
public:
    static constexpr const char* DateFormat = "%Y-%m-%d %H:%M:%S";

    // The locale is switched before the library is asked for, and the destructor restores it even
    // when loading or opening fails. A failure is not thrown: m_mdb stays null, and isOpen() and
    // readCatalog() then answer NO.
    explicit AccessFile(const QString& path)
    {
        // One locale object serves all sessions and is not freed, since some thread may still be
        // using it. If it cannot be created, the thread keeps its own locale and there is nothing
        // to restore.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        if (cLocale)
            m_previousLocale = uselocale(cLocale);
        if (!mdbLibrary().loaded()) {
            spdlog::error("The Access library could not be loaded: {}", mdbLibrary().errorText().toStdString());
            return;
        }
        m_mdb = mdbLibrary().open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
        if (m_mdb) {
            // Booleans have to arrive as digits: for such a column cellValue keeps only text that
            // decimalText accepts, so a word would become NULL.
            mdbLibrary().setBooleanFormatNumbers(m_mdb);
            // libmdb's own "%x %X" gives two-digit years; every date keeps its century in
            // the form SQLite's date functions read.
            mdbLibrary().setDateFormat(m_mdb, DateFormat);
            mdbLibrary().setShortDateFormat(m_mdb, DateFormat);
        }
    }

    ~AccessFile()
    {
        if (m_mdb)
            mdbLibrary().close(m_mdb);
        // uselocale acts on the calling thread alone, so a session must be destroyed on the thread
        // that created it.
        if (m_previousLocale)
            uselocale(m_previousLocale);
    }

    AccessFile(const AccessFile&) = delete;
    AccessFile& operator=(const AccessFile&) = delete;

    [[nodiscard]] MdbHandle* handle() const { return m_mdb; }
    [[nodiscard]] bool isOpen() const { return m_mdb != nullptr; }

    // Reads the catalogue of `objectType` objects; NO when it cannot be read.
    bool readCatalog(int objectType) { return m_mdb && mdbLibrary().readCatalog(m_mdb, objectType); }

    // The entries belong to the session's catalogue and must not be used once the AccessFile is
    // gone. Before a successful readCatalog the list is empty.
    [[nodiscard]] QList<MdbCatalogEntry*> entries(int objectType) const
    {
        QList<MdbCatalogEntry*> found;
        if (!m_mdb || !m_mdb->catalog)
            return found;
        for (guint i = 0; i < m_mdb->catalog->len; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m_mdb->catalog, i));
            if (objectType == MDB_ANY || entry->object_type == objectType)
                found << entry;
        }
        return found;
    }

    // The user table whose name is `name` byte for byte; none for a system table.
    [[nodiscard]] MdbCatalogEntry* userTable(const QString& name) const
    {
        const QByteArray wanted = name.toUtf8();
        for (MdbCatalogEntry* entry : entries(MDB_TABLE)) {
            if (isSystemTable(entry))
                continue;
            // The comparison stops at the first NUL, so the length is compared as well: a wanted
            // name with a NUL inside would otherwise match a table named like its first part.
            if (qstrncmp(entry->object_name, wanted.constData(), sizeof entry->object_name) == 0
                && std::strlen(entry->object_name) == size_t(wanted.size()))
                return entry;
        }
        return nullptr;
    }

    [[nodiscard]] static bool isSystemTable(const MdbCatalogEntry* entry)
    {
        return std::strncmp(entry->object_name, "MSys", 4) == 0;
    }

private:
    MdbHandle* m_mdb = nullptr;
    locale_t m_previousLocale = nullptr;
};

// A table definition with its columns read; freed with the table.
struct TableDefinitionDeleter
{
    void operator()(MdbTableDef* table) const { mdbLibrary().freeTableDefinition(table); }
};
using TableDefinition = std::unique_ptr<MdbTableDef, TableDefinitionDeleter>;

// A table whose columns cannot be read counts as unreadable: the definition is freed and the
// caller gets null, so a non-null result has its columns loaded.
TableDefinition readTable(MdbCatalogEntry* entry)
{
    TableDefinition table(mdbLibrary().readTable(entry));
    if (table && !mdbLibrary().readColumns(table.get()))
        table.reset();
    return table;
}

// The index is not checked here; callers keep it below table->columns->len.
MdbColumn* columnAt(MdbTableDef* table, guint index)
{
    return static_cast<MdbColumn*>(g_ptr_array_index(table->columns, index));
}

// libmdb keeps names in fixed arrays; the capacity bounds the search for the NUL, so a name that
// fills its array is not read past the end.
QByteArray nameBytes(const char* name, size_t capacity)
{
    return QByteArray(name, qsizetype(strnlen(name, capacity)));
}

QList<AccessHelper::ColumnDefinition> columnDefinitions(MdbTableDef* table)
{
    QList<AccessHelper::ColumnDefinition> columns;
    // The declared count and the length of the array are separate values, and the smaller one
    // keeps columnAt inside the array.
    for (guint i = 0; i < std::min(table->num_cols, table->columns->len); ++i) {
        const MdbColumn* column = columnAt(table, i);
        columns << AccessHelper::ColumnDefinition{
            AccessHelper::decodeName(nameBytes(column->name, sizeof column->name)), column->col_type,
            column->col_size};
    }
    return columns;
}

// The two dialects differ only in the whole-number types: LongIntType is "integer" for SQLite and
// "int" for MySQL. A type without a case is logged and declared as "unknown", a type name SQLite
// accepts.
QString typeFromMap(int columnType, bool mySql)
{
    switch (columnType) {
    case AccessHelper::BoolType:
    case AccessHelper::ByteType:
    case AccessHelper::IntType:
    case AccessHelper::LongIntType:
    case AccessHelper::RepIDType:
        return mySql ? QStringLiteral("int") : QStringLiteral("integer");
    case AccessHelper::MoneyType:
    case AccessHelper::DoubleType:
    case AccessHelper::NumericType:
        return QStringLiteral("double");
    case AccessHelper::FloatType:
        return QStringLiteral("float");
    case AccessHelper::DateTimeType:
        return QStringLiteral("datetime");
    case AccessHelper::TextType:
        return QStringLiteral("nvarchar");
    case AccessHelper::OLEType:
        return QStringLiteral("blob");
    case AccessHelper::MemoType:
        return QStringLiteral("text");
    default:
        logLine(QStringLiteral("result"));
        return QStringLiteral("unknown");
    }
}

QString mySqlName(const QString& name)
{
    // A backtick inside the name is doubled so that it does not end the quoting: a`b becomes
    // `a``b`.
    QString escaped = name;
    escaped.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

// Builds the DROP and the CREATE statement for either dialect; with both flags off the text is
// empty. A TextType column Title of size 50 is declared as nvarchar (50) in both.
QString schemaTextFor(const QString& tableName, const QList<AccessHelper::ColumnDefinition>& columns,
                      bool includeDrops, bool includeCreates, bool mySql)
{
    const auto quote = [mySql](const QString& name) {
        return mySql ? mySqlName(name) : SQLiteTable::escapeTableNamed(name);
    };
    QString text;
    if (includeDrops)
        text += vtFormat("DROP TABLE IF EXISTS %@;\r\n", quote(tableName));
    if (!includeCreates)
        return text;
    text += vtFormat("CREATE TABLE %@\r\n", quote(tableName));
    text += QStringLiteral(" (");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const AccessHelper::ColumnDefinition& column = columns.at(i);
        const QString type = mySql ? AccessHelper::mysqlStringForColumnIndex(column.type)
                                   : AccessHelper::stringForColumnIndex(column.type);
        text += QStringLiteral("\r\n ");
        text += vtFormat(" %@  %@", quote(column.name), type);
        static const QStringList unsized{QStringLiteral("int"), QStringLiteral("datetime"), QStringLiteral("float"),
                                         QStringLiteral("double")};
        // A size of 0 is left out. For MySQL the types in the list carry none either, so a
        // LongIntType column of size 4 becomes "integer (4)" for SQLite but plain "int" for MySQL.
        if (column.size != 0 && !(mySql && unsized.contains(type)))
            text += vtFormat(" (%d)", column.size);
        if (i + 1 < columns.size())
            text += QLatin1Char(',');
    }
    text += QStringLiteral("\r\n);\r\n");
    return text;
}

// The little-endian fields of an OLE value, each read only where it lies inside it.
class OLEBytes
{
public:
    // Only a reference is kept, so the byte array must outlive this object.
    explicit OLEBytes(const QByteArray& bytes) : m_bytes(bytes) {}

    [[nodiscard]] bool fits(qint64 offset, qint64 length) const
    {
        // The length is compared with what remains after the offset, not added to it, so large
        // values cannot overflow. In 10 bytes, offset 8 with length 2 fits and offset 9 with
        // length 2 does not. Negative values, which damaged fields can yield, are refused.
        return offset >= 0 && length >= 0 && offset <= m_bytes.size() && length <= m_bytes.size() - offset;
    }
    [[nodiscard]] std::optional<qint16> int16At(qint64 offset) const
    {
        if (!fits(offset, 2))
            return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData()) + offset;
        // Lowest byte first, then read as signed: 34 12 gives 0x1234, and FF FF gives -1.
        return qint16(quint16(p[0] | (p[1] << 8)));
    }
    [[nodiscard]] std::optional<qint32> int32At(qint64 offset) const
    {
        if (!fits(offset, 4))
            return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData()) + offset;
        return qint32(quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24));
    }
    // The NUL-terminated text at `offset`, ended by the value's end when no NUL follows.
    [[nodiscard]] QString textAt(qint64 offset) const
    {
        // An offset equal to the size passes and gives an empty text, because no bytes remain for
        // strnlen to look at.
        if (!fits(offset, 0))
            return QString();
        const char* start = m_bytes.constData() + offset;
        const size_t length = strnlen(start, size_t(m_bytes.size() - offset));
        return QString::fromLatin1(start, qsizetype(length));
    }

private:
    const QByteArray& m_bytes;
};

QString fieldText(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QStringLiteral("?");
}

// What the header of an OLE value says, logged as it is read.
void logOLEHeader(const OLEBytes& ole)
{
    logLine(QStringLiteral("data was not null"));
    // Widens the field to the type fieldText takes and keeps a field outside the value empty,
    // which is then logged as "?".
    const auto i16 = [&](qint64 offset) -> std::optional<qint64> {
        if (const auto v = ole.int16At(offset))
            return *v;
        return std::nullopt;
    };
    logLine(vtFormat("Header: %@", fieldText(i16(0))));
    logLine(vtFormat("Test: %@(%@), %@(%@)", fieldText(i16(8)), fieldText(i16(10)), fieldText(i16(12)),
                     fieldText(i16(14))));
    const auto size = ole.int32At(16);
    logLine(vtFormat("Size: (should be 0xffffffff) %@", size ? QString::number(*size) : QStringLiteral("?")));
    // A missing offset becomes -1, which textAt refuses, so the log shows an empty text there.
    logLine(vtFormat("Test2: %ld, %@ - %@", 20L, ole.textAt(i16(14).value_or(-1)), ole.textAt(i16(12).value_or(-1))));
}

} // namespace

AccessHelper::AccessHelper(QString path)
    : m_path(std::move(path))
{
}

bool AccessHelper::isFileMDB(const QString& path)
{
    if (path.isEmpty())
        return false;
    // libmdb refuses a file whose first byte is not 0, as every SQLite file is: those are
    // answered here without loading the library.
    QFile header(path);
    char first = 1;
    if (!header.open(QIODevice::ReadOnly) || header.read(&first, 1) != 1 || first != 0)
        return false;
    header.close();
    // libmdb opens any file whose first byte is 0: only a file whose table catalogue
    // reads is Access.
    AccessFile file(path);
    return file.readCatalog(MDB_TABLE);
}

QString AccessHelper::decodeName(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call. The decoding happens in the conversion to QString, so hasError() can only
    // be asked after it. The single byte E9 is not valid UTF-8 and comes back as Latin-1 "é".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

std::optional<QStringList> AccessHelper::tableNames() const
{
    logLine(QStringLiteral("AccessHelper - Attempting to read table names."));
    AccessFile file(m_path);
    if (!file.readCatalog(MDB_TABLE)) {
        logLine(QStringLiteral("Unabe to open table."));
        return std::nullopt;
    }
    QStringList names;
    for (const MdbCatalogEntry* entry : file.entries(MDB_TABLE)) {
        if (AccessFile::isSystemTable(entry))
            continue;
        const QByteArray bytes = nameBytes(entry->object_name, sizeof entry->object_name);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString name = utf8.decode(bytes);
        // A name that is not UTF-8 is left out instead of falling back to Latin-1 as decodeName
        // does: userTable compares the UTF-8 form of the name with the stored bytes, so such a
        // name would not be found again.
        if (!utf8.hasError())
            names << name;
    }
    return names;
}

// Builds the whole script in memory. Code 1 means the catalogue could not be read, code 2 that a
// table's rows could not; both return an empty text.
QString AccessHelper::createSQLiteScript(VTError* error, const std::atomic<bool>* cancelled) const
{
    const std::optional<QStringList> names = tableNames();
    if (!names) {
        VTError::assign(error, VTError(ErrorDomain, 1, vtFormat("The Access file “%@” could not be read.",
                                                                QFileInfo(m_path).fileName())));
        return QString();
    }
    QStringList tableTexts;
    for (const QString& name : *names) {
        // The flag is looked at between tables, not between rows. After a cancel the tables done
        // so far are returned without an error, so the caller has to check the flag itself before
        // using the script.
        if (cancelled && cancelled->load())
            break;
        QString text = schemaForTable(name, true, true);
        const std::optional<TableContents> contents = dataForTable(name);
        if (!contents) {
            VTError::assign(error, VTError(ErrorDomain, 2, vtFormat("The rows of the table “%@” could not be read.", name)));
            return QString();
        }
        for (const QVariantList& row : contents->rows)
            text += insertStatement(name, row);
        tableTexts << text;
    }
    return tableTexts.join(QStringLiteral("\r\n\r\n"));
}

std::optional<QList<AccessHelper::ColumnDefinition>> AccessHelper::columnsOfTable(const QString& tableName) const
{
    logLine(vtFormat("Schema for table called with path: %@ table name: %@", m_path, tableName));
    AccessFile file(m_path);
    if (!file.readCatalog(MDB_TABLE))
        return std::nullopt;
    MdbCatalogEntry* entry = file.userTable(tableName);
    // Declared after the session on purpose of order: locals are destroyed in reverse, so the
    // definition is freed while its file is still open. The same holds in dataForTable.
    const TableDefinition table = entry ? readTable(entry) : TableDefinition();
    if (!table)
        return std::nullopt;
    return columnDefinitions(table.get());
}

QString AccessHelper::schemaForTable(const QString& tableName, bool includeDrops, bool includeCreates) const
{
    const std::optional<QList<ColumnDefinition>> columns = columnsOfTable(tableName);
    return columns ? schemaText(tableName, *columns, includeDrops, includeCreates) : QString();
}

QString AccessHelper::mySqlSchemaForTable(const QString& tableName, bool includeDrops, bool includeCreates) const
{
    const std::optional<QList<ColumnDefinition>> columns = columnsOfTable(tableName);
    return columns ? mySqlSchemaText(tableName, *columns, includeDrops, includeCreates) : QString();
}

// Fetches the rows by binding one text buffer to each column; libmdb refills the buffers for every
// row. No value comes back when the file, the catalogue or the table cannot be read, whereas a
// table without rows gives its columns and an empty row list.
std::optional<AccessHelper::TableContents> AccessHelper::dataForTable(const QString& tableName) const
{
    logLine(vtFormat("Entered dataForTable: %@", tableName));
    AccessFile file(m_path);
    if (!file.isOpen()) {
        logLine(vtFormat("Unable to open database file: %@", m_path));
        return std::nullopt;
    }
    if (!file.readCatalog(MDB_TABLE))
        return std::nullopt;
    MdbCatalogEntry* entry = file.userTable(tableName);
    const TableDefinition table = entry ? readTable(entry) : TableDefinition();
    if (!table)
        return std::nullopt;
    MdbHandle* mdb = file.handle();

    // Three limits apply: the declared count, the length of the column array and libmdb's maximum.
    const guint columnCount = std::min<guint>({table->num_cols, table->columns->len, guint(MDB_MAX_COLS)});
    const size_t bindSize = mdb->bind_size;
    // One spare NUL after each buffer, so that a value that fills its buffer still ends.
    std::vector<std::vector<char>> buffers(columnCount, std::vector<char>(bindSize + 1, '\0'));
    // libmdb keeps the addresses of the buffers and lengths bound below, so neither vector may be
    // resized while rows are fetched.
    std::vector<int> lengths(columnCount, 0);
    mdbLibrary().rewindTable(table.get());
    // Column numbers start at 1 when binding but at 0 in the column array, hence the + 1.
    for (guint i = 0; i < columnCount; ++i)
        mdbLibrary().bindColumn(table.get(), int(i) + 1, buffers[i].data(), &lengths[i]);

    TableContents contents;
    for (guint i = 0; i < columnCount; ++i)
        contents.columns << decodeName(nameBytes(columnAt(table.get(), i)->name, sizeof columnAt(table.get(), i)->name));

    while (mdbLibrary().fetchRow(table.get())) {
        QVariantList row;
        row.reserve(columnCount);
        for (guint i = 0; i < columnCount; ++i) {
            MdbColumn* column = columnAt(table.get(), i);
            if (column->col_type == OLEType) {
                // An OLE value is not limited by the bound buffer: it is read whole into memory
                // that libmdb allocates and that is freed here once copied. It belongs to the row
                // just fetched, so it must be read before the next fetch. A null result becomes an
                // empty array and so a NULL cell.
                size_t size = 0;
                void* value = mdbLibrary().oleReadFull(mdb, column, &size);
                QByteArray bytes = value ? QByteArray(static_cast<const char*>(value), qsizetype(size)) : QByteArray();
                free(value);
                row << oleCellValue(bytes);
                continue;
            }
            // A negative length counts as 0 and a length above the buffer is cut to bindSize; the
            // text then ends at its first NUL if that comes earlier.
            const size_t length = std::min(size_t(std::max(lengths[i], 0)), bindSize);
            row << cellValue(column->col_type, QByteArray(buffers[i].data(), qsizetype(strnlen(buffers[i].data(), length))));
        }
        contents.rows << row;
    }
    logLine(vtFormat("Finished dataForTable with %lu results.", static_cast<unsigned long>(contents.rows.size())));
    return contents;
}

// Only export type 0 has names; any other gives an empty text.
QString AccessHelper::stringForColumnIndex(int columnType, int exportType)
{
    if (exportType != 0)
        return QString();
    return typeFromMap(columnType, false);
}

QString AccessHelper::mysqlStringForColumnIndex(int columnType, int exportType)
{
    if (exportType != 0)
        return QString();
    return typeFromMap(columnType, true);
}

// Unlike the other readers this lists objects of every type, system tables included, and only
// writes to the log.
void AccessHelper::logInfo() const
{
    logLine(vtFormat("AccessHelper initialized with file: %@", m_path));
    AccessFile file(m_path);
    if (!file.isOpen()) {
        logLine(QStringLiteral("Unable to open the database."));
        return;
    }
    if (!file.readCatalog(MDB_ANY)) {
        logLine(QStringLiteral("Unable to call mdb_read_catalog."));
        return;
    }
    const QList<MdbCatalogEntry*> entries = file.entries(MDB_ANY);
    logLine(vtFormat("There are a total of %d entities.", int(entries.size())));
    for (const MdbCatalogEntry* entry : entries)
        logLine(vtFormat("Found %@. Type: %d. Flags: %d",
                         decodeName(nameBytes(entry->object_name, sizeof entry->object_name)), entry->object_type,
                         entry->flags));
    logLine(QStringLiteral("AccessHelper initialization finished."));
}

QString AccessHelper::schemaText(const QString& tableName, const QList<ColumnDefinition>& columns, bool includeDrops,
                                 bool includeCreates)
{
    return schemaTextFor(tableName, columns, includeDrops, includeCreates, false);
}

QString AccessHelper::mySqlSchemaText(const QString& tableName, const QList<ColumnDefinition>& columns,
                                      bool includeDrops, bool includeCreates)
{
    return schemaTextFor(tableName, columns, includeDrops, includeCreates, true);
}

// The statement names no columns, so the values must stand in the order of the CREATE statement.
// Both follow the order of the table definition's column array.
QString AccessHelper::insertStatement(const QString& tableName, const QVariantList& row)
{
    QStringList values;
    values.reserve(row.size());
    for (const QVariant& value : row)
        values << sqlLiteral(value);
    return vtFormat("INSERT INTO %@ VALUES(%@);\r\n", SQLiteTable::escapeTableNamed(tableName),
                    values.join(QLatin1Char(',')));
}

// Bytes become a blob literal: the two bytes 41 42 give X'4142'. Numbers have no branch of their
// own, because cellValue already hands them over as text.
QString AccessHelper::sqlLiteral(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::QByteArray)
        return vtFormat("X'%@'", HexDump::hexval(value.toByteArray()));
    return SQLiteValueLiteral::textLiteral(value.toString());
}

// Brings a number into plain notation: "+007" becomes "7", "0.5000" becomes "0.5" and "1e3"
// becomes "1000". The patterns are anchored, so "12abc" is no number and gives no value.
std::optional<QString> AccessHelper::decimalText(const QString& text)
{
    static const QRegularExpression integer(QRegularExpression::anchoredPattern(QStringLiteral(R"([+-]?[0-9]+)")));
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")));
    const QLocale c = QLocale::c();
    if (integer.match(text).hasMatch()) {
        bool ok = false;
        // Whole numbers go through 64-bit integers because a double is exact only up to 2^53. One
        // too large for 64 bits fails here, also matches the decimal pattern and goes on as a
        // double.
        const qlonglong whole = c.toLongLong(text, &ok);
        if (ok)
            return QString::number(whole);
    }
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = c.toDouble(text, &ok);
    // Qt reports an overflow to infinity as a failure; a text that names no finite number
    // names none that SQLite could hold either.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    // 'f' avoids an exponent, and the shortest form writes only the digits needed to read the same
    // double back.
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
}

// Turns the bound text of a column other than OLE into a cell. Empty text is NULL for every type,
// so an empty string and a missing value cannot be told apart afterwards. Text, memo and date
// columns keep their text as it is.
QVariant AccessHelper::cellValue(int columnType, const QByteArray& boundText)
{
    if (boundText.isEmpty())
        return QVariant();
    const QString text = decodeName(boundText);
    switch (columnType) {
    case TextType:
    case MemoType:
    case DateTimeType:
        return text;
    default:
        break;
    }
    // The remaining types must hold a number; what decimalText does not accept becomes NULL.
    if (const std::optional<QString> number = decimalText(text))
        return *number;
    return QVariant();
}

// Finds the embedded data by following the lengths stored in the value, and gives nothing as soon
// as a field or a stretch lies outside it. With 28 at offset 14 and 8 at offset 10, the object
// header starts at 36, its type name length is at 44 and the name at 48. A name of 6 bytes ends at
// 54, the data length is then at 62 and the data starts at 66.
std::optional<QByteArray> AccessHelper::olePayload(const QByteArray& value)
{
    const OLEBytes ole(value);
    const auto classOffset = ole.int16At(14);
    const auto classLength = ole.int16At(10);
    if (!classOffset || !classLength)
        return std::nullopt;
    // Added as 64-bit numbers so that the sum cannot overflow; a negative start is refused by the
    // reads that follow.
    const qint64 start = qint64(*classOffset) + qint64(*classLength);
    const auto version = ole.int32At(start);
    const auto format = ole.int32At(start + 4);
    const auto typeNameLength = ole.int32At(start + 8);
    if (!version || !format || !typeNameLength || !ole.fits(start + 12, *typeNameLength))
        return std::nullopt;
    logLine(vtFormat("Header Version: %d. Format: %d. Type name length: %d", *version, *format, *typeNameLength));
    logLine(vtFormat("Header Name: %@", QString::fromLatin1(value.constData() + start + 12,
                                                            qsizetype(strnlen(value.constData() + start + 12,
                                                                              size_t(*typeNameLength))))));
    const qint64 afterTypeName = start + 12 + *typeNameLength;
    const auto dataLength = ole.int32At(afterTypeName + 8);
    // fits() also refuses a negative length, which mid() would take to mean everything up to the
    // end.
    if (!dataLength || !ole.fits(afterTypeName + 12, *dataLength))
        return std::nullopt;
    logLine(vtFormat("Data length: %d", *dataLength));
    return value.mid(afterTypeName + 12, *dataLength);
}

// An empty value is NULL. A value that olePayload cannot follow is kept with all its bytes, so the
// cell does not lose data.
QVariant AccessHelper::oleCellValue(const QByteArray& value)
{
    if (value.isEmpty())
        return QVariant();
    logOLEHeader(OLEBytes(value));
    if (std::optional<QByteArray> payload = olePayload(value))
        return *payload;
    logLine(vtFormat("The OLE value of %lu bytes holds no embedded object that fits in it; kept whole.",
                     static_cast<unsigned long>(value.size())));
    return value;
}
