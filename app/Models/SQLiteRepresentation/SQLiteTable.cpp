#include "SQLiteTable.h"

#include "SQLiteTableColumn.h"
#include "SQLiteTableIndex.h"
#include "VTAssert.h"
#include "VTFormat.h"
#include "VTResourceLoader.h"

#include <QRegularExpression>
#include <QSet>

#include <spdlog/spdlog.h>

namespace {

struct ClassState
{
    QRegularExpression bareIdentifier{QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$")};
    QRegularExpression csvFileModule{QStringLiteral(R"(USING\s+CSVFILE)"),
                                     QRegularExpression::CaseInsensitiveOption
                                         | QRegularExpression::DotMatchesEverythingOption
                                         | QRegularExpression::UseUnicodePropertiesOption};
    QSet<QString> keywords;

    ClassState()
    {
        VT_ASSERT(bareIdentifier.isValid(), bareIdentifier.errorString());
        VT_ASSERT(csvFileModule.isValid(), csvFileModule.errorString());
        const QVariantList words = VTResourceLoader::propertyList(QStringLiteral("SQLiteSQLKeywords")).toList();
        for (const QVariant& word : words)
            keywords.insert(word.toString().toUpper());
    }
};

const ClassState& classState()
{
    static const ClassState state;
    return state;
}

// Reads the head of a stored CREATE VIEW statement token by token, the way SQLite
// does: quoted names, strings and comments are single units, so an AS inside them,
// or a column alias in the SELECT, is never taken for the AS that ends the head.
class ViewHeadScanner
{
public:
    enum class Kind { End, Word, Quoted, String, Symbol };
    struct Token
    {
        Kind kind = Kind::End;
        qsizetype start = 0;
        qsizetype end = 0;
    };

    explicit ViewHeadScanner(const QString& text) : m_text(text) {}

    Token next()
    {
        skipBlanksAndComments();
        Token token;
        token.start = m_pos;
        if (m_pos >= m_text.size())
            return token;
        const QChar c = m_text.at(m_pos);
        if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
            token.kind = Kind::Quoted;
            skipQuoted(c);
        } else if (c == QLatin1Char('[')) {
            token.kind = Kind::Quoted;
            skipQuoted(QLatin1Char(']'));
        } else if (c == QLatin1Char('\'')) {
            token.kind = Kind::String;
            skipQuoted(c);
        } else if (isWordCharacter(c)) {
            token.kind = Kind::Word;
            while (m_pos < m_text.size() && isWordCharacter(m_text.at(m_pos)))
                ++m_pos;
        } else {
            token.kind = Kind::Symbol;
            ++m_pos;
        }
        token.end = m_pos;
        return token;
    }

    [[nodiscard]] bool isWord(const Token& token, const char* word) const
    {
        return token.kind == Kind::Word
            && QStringView(m_text).mid(token.start, token.end - token.start).compare(QLatin1String(word),
                                                                                     Qt::CaseInsensitive)
            == 0;
    }

    [[nodiscard]] bool isSymbol(const Token& token, char symbol) const
    {
        return token.kind == Kind::Symbol && m_text.at(token.start) == QLatin1Char(symbol);
    }

private:
    static bool isWordCharacter(QChar c)
    {
        return c.unicode() >= 0x80 || c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
    }

    void skipBlanksAndComments()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c.unicode() < 128 && c.isSpace()) {
                ++m_pos;
            } else if (m_text.mid(m_pos, 2) == QLatin1String("--")) {
                const qsizetype lineEnd = m_text.indexOf(QLatin1Char('\n'), m_pos);
                m_pos = lineEnd < 0 ? m_text.size() : lineEnd + 1;
            } else if (m_text.mid(m_pos, 2) == QLatin1String("/*")) {
                const qsizetype commentEnd = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                m_pos = commentEnd < 0 ? m_text.size() : commentEnd + 2;
            } else {
                return;
            }
        }
    }

    // A doubled closing quote stands for itself and does not end the unit.
    void skipQuoted(QChar close)
    {
        ++m_pos;
        while (m_pos < m_text.size()) {
            if (m_text.at(m_pos) == close) {
                if (close != QLatin1Char(']') && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == close) {
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                return;
            }
            ++m_pos;
        }
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

bool isName(const ViewHeadScanner::Token& token)
{
    using Kind = ViewHeadScanner::Kind;
    return token.kind == Kind::Word || token.kind == Kind::Quoted || token.kind == Kind::String;
}

// Where the SELECT of "CREATE [TEMP] VIEW [IF NOT EXISTS] [schema.]name [(columns)] AS
// select" starts, or -1 when the text does not have that shape.
qsizetype viewBodyStart(const QString& sql)
{
    ViewHeadScanner scanner(sql);
    ViewHeadScanner::Token token = scanner.next();
    if (!scanner.isWord(token, "CREATE"))
        return -1;
    token = scanner.next();
    if (scanner.isWord(token, "TEMP") || scanner.isWord(token, "TEMPORARY"))
        token = scanner.next();
    if (!scanner.isWord(token, "VIEW"))
        return -1;
    token = scanner.next();
    if (scanner.isWord(token, "IF")) {
        if (!scanner.isWord(scanner.next(), "NOT") || !scanner.isWord(scanner.next(), "EXISTS"))
            return -1;
        token = scanner.next();
    }
    if (!isName(token))
        return -1;
    token = scanner.next();
    if (scanner.isSymbol(token, '.')) {
        if (!isName(scanner.next()))
            return -1;
        token = scanner.next();
    }
    if (scanner.isSymbol(token, '(')) {
        int depth = 1;
        while (depth > 0) {
            token = scanner.next();
            if (token.kind == ViewHeadScanner::Kind::End)
                return -1;
            if (scanner.isSymbol(token, '('))
                ++depth;
            else if (scanner.isSymbol(token, ')'))
                --depth;
        }
        token = scanner.next();
    }
    if (!scanner.isWord(token, "AS"))
        return -1;
    return token.end;
}

QString listDescription(const QList<std::shared_ptr<SQLiteTableColumn>>& columns)
{
    if (columns.isEmpty())
        return QStringLiteral("(\n)");
    QStringList lines;
    for (const std::shared_ptr<SQLiteTableColumn>& column : columns)
        lines << QStringLiteral("    ") + column->description();
    return QStringLiteral("(\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
}

} // namespace

QString SQLiteTable::escapeTableNamed(const QString& name)
{
    if (name.isNull())
        return name;
    const ClassState& state = classState();
    if (state.bareIdentifier.match(name).hasMatch() && !state.keywords.contains(name.toUpper()))
        return name;
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString SQLiteTable::unescapeTableNamed(const QString& text)
{
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return text;
    const QString inner = text.mid(1, text.size() - 2);
    QString name;
    name.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) == QLatin1Char('"')) {
            // A lone quote inside means the text was not written by the escape.
            if (i + 1 >= inner.size() || inner.at(i + 1) != QLatin1Char('"'))
                return text;
            ++i;
        }
        name += inner.at(i);
    }
    return name;
}

bool SQLiteTable::isKeyword(const QString& word)
{
    return classState().keywords.contains(word.toUpper());
}

QString SQLiteTable::nameForQuery() const
{
    return escapeTableNamed(m_name);
}

QString SQLiteTable::displayName() const
{
    return vtFormat("%@: %@", m_isView ? "View" : "Table", m_name);
}

QString SQLiteTable::generateDrop() const
{
    return vtFormat(m_isView ? "DROP VIEW %@;" : "DROP TABLE %@;", nameForQuery());
}

void SQLiteTable::setVirtualModDetails(const QString& details)
{
    m_virtualModDetails = details;
    m_isVirtual = !details.isNull() && classState().csvFileModule.match(details).hasMatch();
}

bool SQLiteTable::canBeModified() const
{
    if (m_isVirtual)
        return false;
    if (m_name.isEmpty())
        return true;
    if (m_name.compare(QLatin1String("sqlite_master"), Qt::CaseInsensitive) == 0
        || m_name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0)
        return false;
    if (m_name.startsWith(QLatin1String("sqlite_stat")))
        return false;
    return true;
}

QIcon SQLiteTable::image() const
{
    // Kept for the life of the process: icons must not outlive the application object
    // through a static destructor.
    static const QIcon* const tableImage = new QIcon(VTResourceLoader::icon(QStringLiteral("DatabaseTable")));
    static const QIcon* const virtualImage =
        new QIcon(VTResourceLoader::icon(QStringLiteral("DatabaseTableVirtual")));
    VT_ASSERT(!tableImage->isNull(), "Table default image cannot be null.");
    VT_ASSERT(!virtualImage->isNull(), "Table virtual image cannot be null.");
    return m_isVirtual ? *virtualImage : *tableImage;
}

QStringList SQLiteTable::columnNames() const
{
    QStringList names;
    for (const std::shared_ptr<SQLiteTableColumn>& column : m_columns) {
        if (!names.contains(column->name()))
            names << column->name();
    }
    return names;
}

std::shared_ptr<SQLiteTableColumn> SQLiteTable::getColumnByName(const QString& name) const
{
    for (const std::shared_ptr<SQLiteTableColumn>& column : m_columns) {
        if (column->name() == name)
            return column;
    }
    return nullptr;
}

bool SQLiteTable::hasUniqueColumn() const
{
    if (!m_primaryKeys.isEmpty())
        return true;
    for (const std::shared_ptr<SQLiteTableIndex>& index : m_indexes) {
        if (index->unique())
            return true;
    }
    return false;
}

std::optional<QString> SQLiteTable::origionalSQLViewStatement() const
{
    VT_ASSERT(m_isView, "This method can only be called with views.");
    const qsizetype start = viewBodyStart(m_origionalSQL);
    if (start < 0) {
        spdlog::error("Failed to find the body of view {}. View was: {}.", m_name.toStdString(),
                      m_origionalSQL.toStdString());
        return std::nullopt;
    }
    return m_origionalSQL.mid(start).trimmed();
}

std::optional<qint64> SQLiteTable::rowCount() const
{
    QMutexLocker locker(&m_rowCountMutex);
    return m_rowCount;
}

void SQLiteTable::setRowCount(std::optional<qint64> count)
{
    QMutexLocker locker(&m_rowCountMutex);
    m_rowCount = count;
}

QString SQLiteTable::description() const
{
    const std::optional<qint64> count = rowCount();
    return vtFormat("Table: %@\n", m_name)
        + vtFormat("Row Count: %@ rows, Column Count: %lu\n", count ? QString::number(*count) : QStringLiteral("0"),
                   quint64(m_columns.size()))
        + vtFormat("Columns:\n%@\nPrimary Keys: %@\n", listDescription(m_columns), listDescription(m_primaryKeys));
}
