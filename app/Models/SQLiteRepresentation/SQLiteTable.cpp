/*
 * Models one table or view of a SQLite schema and writes the SQL that inserts, updates, deletes,
 * filters and renames. Columns, keys and indexes stay packed as facts until makeModels() turns
 * them into models, once and under a mutex; readers call it before models(), and editors go
 * through mutableModels(). Seldom used parts such as triggers and foreign keys sit in a Rare made
 * at the first need. For updates and deletes generateClauseForRow() names the row and
 * generateShownValuesClause() adds the values it was shown with. Structural changes can work on
 * the copies that copyTable() and copyForRename() build.
 */
#include "SQLiteTable.h"
#include "VTNull.h"

#include "SQLTableIndexColumn.h"
#include "SQLTableReferenceRewriter.h"
#include "SQLiteChange.h"
#include "SQLiteLexer.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableDefinitionParser.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"
#include "SQLiteTableStatements.h"
#include "SQLiteTableTrigger.h"
#include "SQLiteTimestamp.h"
#include "VTAssert.h"
#include "VTError.h"
#include "VTFormat.h"
#include "VTResourceLoader.h"
#include "VTUndecodedText.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <spdlog/spdlog.h>

using VTNull::isNull;

namespace {

// Patterns and keywords that all tables share. The keywords are held in upper case, so a look-up
// has to bring its word to upper case first.
struct ClassState
{
    // Anchored on the whole text: "$" would also match before a final line feed, and a
    // name ending in one would go out bare.
    QRegularExpression bareIdentifier{QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"))};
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
    // A half-open range of the text, quotes included: in CREATE "v" the second token runs from 7
    // to 10. At the end of the text start is the text's size and end stays 0.
    struct Token
    {
        Kind kind = Kind::End;
        qsizetype start = 0;
        qsizetype end = 0;
    };

    // Keeps a reference to the text, which therefore has to outlive the scanner; a temporary would
    // leave it dangling.
    explicit ViewHeadScanner(const QString& text) : m_text(text) {}

    // Past the end each further call answers End again, so a loop over tokens must stop at that
    // kind.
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
        // SQLite takes every character from U+0080 on as part of a name, and so does this test,
        // even for a no-break space. The blanks skipped between tokens are ASCII for the same
        // reason.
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
                // The search starts behind the opening mark, so that its star cannot serve as the
                // start of the closing one. A comment left open runs to the end of the text, as
                // SQLite reads it.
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
        // Steps over the opening quote first, which may be the same character as the closing one
        // and would end the unit at once. A unit left open runs to the end of the text.
        ++m_pos;
        while (m_pos < m_text.size()) {
            if (m_text.at(m_pos) == close) {
                // Brackets know no doubling: in "a""b" the middle pair is one quote inside the
                // name, while [a]] ends at the first closing bracket.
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
    // SQLite takes a string such as 'my view' for a name where only a name can stand, so this kind
    // counts as well.
    return token.kind == Kind::Word || token.kind == Kind::Quoted || token.kind == Kind::String;
}

// The parts of "CREATE [TEMP] VIEW [IF NOT EXISTS] [schema.]name [(columns)] AS select":
// the name's token (quotes included) and where the SELECT starts; -1 when the text
// does not have that shape.
struct ViewHead
{
    qsizetype nameStart = -1;
    qsizetype nameEnd = -1;
    qsizetype bodyStart = -1;
};

// Walks through the head token by token and gives up with the -1 values at the first one that does
// not fit. For CREATE VIEW v AS SELECT 1 it answers name 12 to 13 and body 16, the blank behind
// AS.
ViewHead readViewHead(const QString& sql)
{
    ViewHead head;
    ViewHeadScanner scanner(sql);
    ViewHeadScanner::Token token = scanner.next();
    if (!scanner.isWord(token, "CREATE"))
        return head;
    token = scanner.next();
    if (scanner.isWord(token, "TEMP") || scanner.isWord(token, "TEMPORARY"))
        token = scanner.next();
    if (!scanner.isWord(token, "VIEW"))
        return head;
    token = scanner.next();
    if (scanner.isWord(token, "IF")) {
        if (!scanner.isWord(scanner.next(), "NOT") || !scanner.isWord(scanner.next(), "EXISTS"))
            return head;
        token = scanner.next();
    }
    if (!isName(token))
        return head;
    ViewHeadScanner::Token name = token;
    token = scanner.next();
    if (scanner.isSymbol(token, '.')) {
        // What came before the dot was the schema. The range covers the name alone, so a rename
        // through it leaves the schema as it stands.
        name = scanner.next();
        if (!isName(name))
            return head;
        token = scanner.next();
    }
    if (scanner.isSymbol(token, '(')) {
        // The view's column list is passed over by counting brackets; a bracket inside a quoted
        // name is no symbol and does not count. Without the check for End an unclosed list would
        // loop for good.
        int depth = 1;
        while (depth > 0) {
            token = scanner.next();
            if (token.kind == ViewHeadScanner::Kind::End)
                return head;
            if (scanner.isSymbol(token, '('))
                ++depth;
            else if (scanner.isSymbol(token, ')'))
                --depth;
        }
        token = scanner.next();
    }
    if (!scanner.isWord(token, "AS"))
        return head;
    head.nameStart = name.start;
    head.nameEnd = name.end;
    head.bodyStart = token.end;
    return head;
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

// Whether a value read and one to be written are the same to SQLite: NULL or not, the
// same storage class and the same value.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (VTNull::isNull(a) || VTNull::isNull(b))
        return VTNull::isNull(a) == VTNull::isNull(b);
    // QVariant finds the integer 1 and the real 1.0 equal; comparing the types as well makes an
    // edit from one to the other reach the database.
    return a.typeId() == b.typeId() && a == b;
}

} // namespace

// Takes the collation either as a bare name or as a whole COLLATE clause and strips double quotes,
// backticks or brackets: COLLATE "binary" becomes binary and passes, NOCASE does not. No collation
// means BINARY, SQLite's default.
bool SQLiteTable::hasBinaryCollation(const SQLiteTableColumn& column)
{
    static const QRegularExpression collate(QStringLiteral("^\\s*COLLATE\\s+"), QRegularExpression::CaseInsensitiveOption);
    QString name = column.collation();
    name.remove(collate);
    name = name.trimmed();
    if (name.size() >= 2 && (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('`'))
                             || name.startsWith(QLatin1Char('['))))
        name = name.mid(1, name.size() - 2);
    return name.isEmpty() || name.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0;
}

namespace {

// Date columns store a date typed into them as its seconds since 2001 (SQLiteTimestamp);
// a text that already is an integer is stored as it stands. Any other value passes.
std::optional<VTError> applyDateRule(const SQLiteTableColumn& column, const QVariant& value, QVariant* stored,
                                     bool logDetection)
{
    *stored = value;
    if (value.typeId() != QMetaType::QString || !SQLiteTimestamp::isTimestampColumn(column))
        return std::nullopt;
    const QString text = value.toString();
    const SQLiteTimestamp::Typed typed = SQLiteTimestamp::storedValueForTyped(text);
    if (logDetection && typed.stored != value)
        spdlog::info("Got there with: {}", text.toStdString());
    switch (typed.kind) {
    case SQLiteTimestamp::Typed::Kind::Value:
        *stored = typed.stored;
        return std::nullopt;
    case SQLiteTimestamp::Typed::Kind::NoSuchLocalTime:
        return VTError(SQLiteTable::RowStatementErrorDomain, SQLiteTable::UnreadableDateErrorCode,
                       vtFormat("The value \"%@\" of the column %@ names a time that the clocks of this time zone "
                                "skip (daylight saving time begins then).",
                                text, column.name()));
    case SQLiteTimestamp::Typed::Kind::NotADate:
        break;
    }
    return VTError(SQLiteTable::RowStatementErrorDomain, SQLiteTable::UnreadableDateErrorCode,
                   vtFormat("The value \"%@\" of the column %@ is not a date.", text, column.name()));
}

} // namespace

// Quotes only where the name needs it: people stays bare, while a keyword or a name such as 2nd
// gets quotes. A quote inside is doubled, so a"b becomes "a""b". An empty name comes out as two
// quotes and a null one stays null.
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

// Undoes escapeTableNamed(): "a""b" gives a"b. A text that does not have exactly that form, such
// as "a"b", comes back unchanged, so a bare name may be passed as well.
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
    // A null text is written only where a Rare exists already: it then clears older details, and
    // an ordinary table is spared the allocation. The setters for foreign keys, triggers and
    // clauses follow the same pattern.
    if (!details.isNull() || m_rare)
        mutableRare().virtualModDetails = details;
    // Only the CSVFILE module sets this; the details of another module are kept but leave the
    // table an ordinary one for canBeModified() and image().
    m_isVirtual = !details.isNull() && classState().csvFileModule.match(details).hasMatch();
}

bool SQLiteTable::canBeModified() const
{
    if (m_isVirtual)
        return false;
    if (m_name.isEmpty())
        return true;
    if (SQLiteLexer::sameText(m_name, u"sqlite_master") || SQLiteLexer::sameText(m_name, u"sqlite_sequence"))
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

// Reads the names straight from the packed facts while no models exist, so that listing them does
// not make all the models. A name that comes twice is listed once, so the list can be shorter than
// columnCount().
QStringList SQLiteTable::columnNames() const
{
    QStringList names;
    const auto add = [&names](const QString& name) {
        if (!names.contains(name))
            names << name;
    };
    // Pairs with the release store at the end of makeModels(): a thread that sees true also sees
    // the finished models and needs no lock.
    if (!m_modelsMade.load(std::memory_order_acquire)) {
        QMutexLocker locker(&m_modelsMutex);
        // The models may have been made meanwhile; then the facts are gone.
        if (m_facts) {
            for (quint32 i = 0; i < m_factRange.columnCount; ++i)
                add(m_facts->columnName(m_factRange.firstColumn + i));
            return names;
        }
    }
    for (const std::shared_ptr<SQLiteTableColumn>& column : models().columns)
        add(column->name());
    return names;
}

qsizetype SQLiteTable::columnCount() const
{
    if (!m_modelsMade.load(std::memory_order_acquire)) {
        QMutexLocker locker(&m_modelsMutex);
        if (m_facts)
            return m_factRange.columnCount;
    }
    return models().columns.size();
}

// Compares letter for letter, so Name does not find name, and answers the first match or null.
std::shared_ptr<SQLiteTableColumn> SQLiteTable::getColumnByName(const QString& name) const
{
    makeModels();
    const Models& made = models();
    for (const std::shared_ptr<SQLiteTableColumn>& column : made.columns) {
        if (column->name() == name)
            return column;
    }
    return nullptr;
}

bool SQLiteTable::hasUniqueColumn() const
{
    makeModels();
    const Models& made = models();
    if (!made.primaryKeys.isEmpty())
        return true;
    for (const std::shared_ptr<SQLiteTableIndex>& index : made.indexes) {
        if (index->unique())
            return true;
    }
    return false;
}

std::optional<QString> SQLiteTable::origionalSQLViewStatement() const
{
    const QString sql = origionalSQL();
    VT_ASSERT(m_isView, "This method can only be called with views.");
    const qsizetype start = readViewHead(sql).bodyStart;
    if (start < 0) {
        spdlog::error("Failed to find the body of view {}. View was: {}.", m_name.toStdString(),
                      sql.toStdString());
        return std::nullopt;
    }
    return sql.mid(start).trimmed();
}

// NoRowCount marks an unknown count inside the atomic itself, so that "known" and the number
// change in one step and a reader on another thread never meets one without the other.
std::optional<qint64> SQLiteTable::rowCount() const
{
    const qint64 count = m_rowCount.load(std::memory_order_acquire);
    return count == NoRowCount ? std::nullopt : std::optional<qint64>(count);
}

void SQLiteTable::setRowCount(std::optional<qint64> count)
{
    m_rowCount.store(count.value_or(NoRowCount), std::memory_order_release);
}

// Turns the packed facts of this table into columns, keys, groups and indexes, at most once for
// each setFacts(). The flag is tested before the lock, to keep later calls cheap, and again under
// it, because another thread may have done the work while this one waited.
void SQLiteTable::makeModels() const
{
    if (m_modelsMade.load(std::memory_order_acquire))
        return;
    QMutexLocker locker(&m_modelsMutex);
    if (m_modelsMade.load(std::memory_order_relaxed))
        return;
    // setFacts() clears the flag only when it was given facts, which is what this dereference
    // relies on.
    const SQLiteSchemaFacts& facts = *m_facts;
    QList<std::shared_ptr<SQLiteTableColumn>> columns;
    columns.reserve(m_factRange.columnCount);
    QList<QPair<int, std::shared_ptr<SQLiteTableColumn>>> keyPositions;
    // A const table still hands its columns a way back to it.
    const std::shared_ptr<SQLiteTable> self = std::const_pointer_cast<SQLiteTable>(weak_from_this().lock());
    for (quint32 i = 0; i < m_factRange.columnCount; ++i) {
        const SQLiteSchemaFacts::Column fact = facts.column(m_factRange.firstColumn + i);
        std::shared_ptr<SQLiteTableColumn> column = SQLiteTableColumn::columnWithFacts(fact, self);
        // In a table (a, b, PRIMARY KEY (b, a)) the facts hold 2 for a and 1 for b, so the sort
        // below yields b, a.
        if (fact.primaryKeyPosition > 0)
            keyPositions.append({fact.primaryKeyPosition, column});
        columns << column;
    }
    // Key order is the order of the PRIMARY KEY clause, not of the columns.
    std::stable_sort(keyPositions.begin(), keyPositions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<std::shared_ptr<SQLiteTableColumn>> primaryKeys;
    for (const auto& [position, column] : std::as_const(keyPositions))
        primaryKeys << column;
    QList<UniqueGroup> groups;
    for (const SQLiteSchemaFacts::UniqueGroup& members : facts.uniqueGroups(m_factRange)) {
        UniqueGroup group;
        // member.column counts from this table's own first column, unlike the positions given to
        // the facts, which count over the whole load. That is why the columns have to be complete
        // before the groups.
        for (const SQLiteSchemaFacts::UniqueMember& member : members)
            group.append({columns.at(member.column), member.sortOrder});
        groups << group;
    }
    QList<std::shared_ptr<SQLiteTableIndex>> indexes;
    indexes.reserve(m_factRange.indexCount);
    for (quint32 i = 0; i < m_factRange.indexCount; ++i) {
        const SQLiteSchemaFacts::Index fact = facts.index(m_factRange.firstIndex + i);
        auto index = std::make_shared<SQLiteTableIndex>();
        index->setIndexName(fact.name);
        index->setUnique(fact.unique);
        index->setIsPartial(fact.isPartial);
        index->setHasExpressions(fact.hasExpressions);
        index->setTable(self);
        index->setOrigionalSQL(fact.sql);
        for (const SQLiteSchemaFacts::IndexColumn& column : fact.columns)
            index->addColumn(column.name, column.sortMode, column.collation);
        if (!fact.sql.isEmpty())
            index->markKeysAsRead();
        indexes << index;
    }
    // Built aside and published in this order: models, then the facts let go, then the flag. A
    // reader that skips the lock goes by the flag alone, so setting it sooner would show it
    // unfinished models. The packed store itself is freed when its last holder has dropped its
    // share.
    auto made = std::make_unique<Models>();
    made->columns = columns;
    made->primaryKeys = primaryKeys;
    made->uniqueColumns = groups;
    made->indexes = indexes;
    m_models = std::move(made);
    m_facts.reset();
    m_modelsMade.store(true, std::memory_order_release);
}

// Never makes the models: a caller that needs them calls makeModels() first, or it would get this
// shared empty set while facts are still waiting.
const SQLiteTable::Models& SQLiteTable::models() const
{
    static const Models none;
    return m_models ? *m_models : none;
}

// Makes waiting facts into models before handing them out, as an edit would otherwise meet an
// empty set. The edit itself runs without the lock, so no other thread may read the models
// meanwhile.
SQLiteTable::Models& SQLiteTable::mutableModels()
{
    makeModels();
    if (!m_models)
        m_models = std::make_unique<Models>();
    return *m_models;
}

// Reading makes no Rare; a table without one gets a shared empty set. The reference goes on
// showing that empty set if mutableRare() creates one later, so code that edits takes
// mutableRare() first.
const SQLiteTable::Rare& SQLiteTable::rare() const
{
    static const Rare none;
    return m_rare ? *m_rare : none;
}

SQLiteTable::Rare& SQLiteTable::mutableRare()
{
    if (!m_rare)
        m_rare = std::make_unique<Rare>();
    return *m_rare;
}

const QString& SQLiteTable::virtualModDetails() const
{
    return rare().virtualModDetails;
}

QList<std::shared_ptr<SQLiteTableForeignKey>> SQLiteTable::foreignKeys() const
{
    return rare().foreignKeys;
}

void SQLiteTable::setForeignKeys(const QList<std::shared_ptr<SQLiteTableForeignKey>>& keys)
{
    if (!keys.isEmpty() || m_rare)
        mutableRare().foreignKeys = keys;
}

// SQLite lets a view take an INSERT, UPDATE or DELETE only through an INSTEAD OF trigger for that
// very event, so a view needs one with the event asked about.
bool SQLiteTable::acceptsChange(SQLiteTableTrigger::Event event) const
{
    if (!m_isView)
        return true;
    const QList<std::shared_ptr<SQLiteTableTrigger>> list = triggers();
    return std::any_of(list.cbegin(), list.cend(), [event](const std::shared_ptr<SQLiteTableTrigger>& trigger) {
        return trigger && trigger->insteadOfEvent() == event;
    });
}

QList<std::shared_ptr<SQLiteTableTrigger>> SQLiteTable::triggers() const
{
    return rare().triggers;
}

void SQLiteTable::setTriggers(const QList<std::shared_ptr<SQLiteTableTrigger>>& triggers)
{
    if (!triggers.isEmpty() || m_rare)
        mutableRare().triggers = triggers;
}

QStringList SQLiteTable::clausesOutsideModel() const
{
    return rare().clausesOutsideModel;
}

void SQLiteTable::setClausesOutsideModel(const QStringList& clauses)
{
    if (!clauses.isEmpty() || m_rare)
        mutableRare().clausesOutsideModel = clauses;
}

// Kept clauses come first, since they follow renamed and removed columns while the stored
// statement still shows the old state. Without them each call parses that statement again; a view
// or a table with module details has none to parse.
SQLiteTableClauses SQLiteTable::clauses() const
{
    if (const Rare& rare = this->rare(); rare.clauses)
        return *rare.clauses;
    if (m_isView || !virtualModDetails().isEmpty())
        return {};
    return SQLiteTableDefinitionParser::clausesOfCreateStatement(origionalSQL());
}

QStringList SQLiteTable::uncarriedClauses() const
{
    return clauses().uncarried();
}

// Puts the table back to the packed state and drops its models. It takes no lock, so it belongs
// before other threads know the table. Null facts count as made, so that makeModels() never
// follows a null pointer.
void SQLiteTable::setFacts(std::shared_ptr<const SQLiteSchemaFacts> facts, SQLiteSchemaFacts::Range range)
{
    m_models.reset();
    m_facts = std::move(facts);
    m_factRange = range;
    m_modelsMade.store(!m_facts, std::memory_order_release);
}

QList<std::shared_ptr<SQLiteTableColumn>> SQLiteTable::columns() const
{
    makeModels();
    return models().columns;
}

// Replaces the list alone: primary keys and UNIQUE groups keep pointing to the former columns
// until they are set as well.
void SQLiteTable::setColumns(const QList<std::shared_ptr<SQLiteTableColumn>>& columns)
{
    makeModels();
    mutableModels().columns = columns;
}

QList<std::shared_ptr<SQLiteTableColumn>> SQLiteTable::primaryKeys() const
{
    makeModels();
    return models().primaryKeys;
}

void SQLiteTable::setPrimaryKeys(const QList<std::shared_ptr<SQLiteTableColumn>>& keys)
{
    makeModels();
    mutableModels().primaryKeys = keys;
}

QList<SQLiteTable::UniqueGroup> SQLiteTable::uniqueColumns() const
{
    makeModels();
    return models().uniqueColumns;
}

void SQLiteTable::setUniqueColumns(const QList<UniqueGroup>& groups)
{
    makeModels();
    mutableModels().uniqueColumns = groups;
}

QList<std::shared_ptr<SQLiteTableIndex>> SQLiteTable::indexes() const
{
    makeModels();
    return models().indexes;
}

void SQLiteTable::setIndexes(const QList<std::shared_ptr<SQLiteTableIndex>>& indexes)
{
    makeModels();
    mutableModels().indexes = indexes;
}

qsizetype SQLiteTable::indexCount() const
{
    if (!m_modelsMade.load(std::memory_order_acquire)) {
        QMutexLocker locker(&m_modelsMutex);
        if (m_facts)
            return m_factRange.indexCount;
    }
    return models().indexes.size();
}

QString SQLiteTable::description() const
{
    makeModels();
    const Models& made = models();
    const std::optional<qint64> count = rowCount();
    return vtFormat("Table: %@\n", m_name)
        + vtFormat("Row Count: %@ rows, Column Count: %lu\n", count ? QString::number(*count) : QStringLiteral("0"),
                   quint64(made.columns.size()))
        + vtFormat("Columns:\n%@\nPrimary Keys: %@\n", listDescription(made.columns), listDescription(made.primaryKeys));
}

// Writes one parameter for each column that takes a value: for a table t with an AUTOINCREMENT id
// and a column a, a row holding both gives INSERT INTO t (a) VALUES(:insert0);. A refused date
// text stops the whole statement: the answer is null, the error is assigned and *queryParams stays
// untouched.
QString SQLiteTable::generateInsertForRow(const QVariantMap& row, QVariantMap* queryParams, VTError* error) const
{
    makeModels();
    const Models& made = models();
    QStringList names;
    QStringList parameters;
    QVariantMap params;
    qint64 number = 0;
    for (const std::shared_ptr<SQLiteTableColumn>& column : made.columns) {
        // SQLite numbers an AUTOINCREMENT key, computes a generated column, refusing a value for
        // it, and fills a column left out with its default.
        if (column->autoIncrement() || column->isGenerated() || !row.contains(column->name()))
            continue;
        const qint64 n = number++;
        QVariant value;
        if (const std::optional<VTError> refused = applyDateRule(*column, row.value(column->name()), &value, true)) {
            VTError::assign(error, *refused);
            return {};
        }
        const QString parameter = vtFormat(":insert%ld", n);
        names << column->nameForQuery();
        parameters << parameter;
        // The SQL carries the colon, the map does not: :insert0 is found under insert0. The other
        // statements do the same.
        params.insert(parameter.mid(1), value);
    }
    if (queryParams)
        *queryParams = params;
    // An empty column list is a syntax error in SQLite, so a row without values takes this form.
    if (names.isEmpty())
        return vtFormat("INSERT INTO %@ DEFAULT VALUES;", nameForQuery());
    return vtFormat("INSERT INTO %@ (%@) VALUES(%@);", nameForQuery(), names.join(QLatin1Char(',')),
                    parameters.join(QLatin1Char(',')));
}

// Sets the changed columns alone. An empty answer has two meanings: nothing changed, with
// *queryParams cleared, or a date was refused, in which case the error is assigned. Changing a
// from 1 to 2 in a row with key id 5 gives SET a = :sc0 WHERE id = :col0, followed by the shown
// values as :sv0 and :sv1.
QString SQLiteTable::generateUpdateForRow(const QVariantMap& oldRow, const QVariantMap& newRow,
                                          QVariantMap* queryParams, VTError* error, const QVariantMap* shownRow) const
{
    makeModels();
    const Models& made = models();
    QStringList assignments;
    QVariantMap params;
    qint64 number = 0;
    for (const std::shared_ptr<SQLiteTableColumn>& column : made.columns) {
        // An AUTOINCREMENT key is written too when it was edited: SQLite takes a new one (or
        // refuses it), and what the user typed is never dropped without a word.
        if (column->isGenerated() || !newRow.contains(column->name())
            || sameValue(oldRow.value(column->name()), newRow.value(column->name())))
            continue;
        const qint64 n = number++;
        QVariant value;
        if (const std::optional<VTError> refused = applyDateRule(*column, newRow.value(column->name()), &value, false)) {
            VTError::assign(error, *refused);
            return {};
        }
        // The prefixes sc, col and sv keep the new values, the key and the shown values apart;
        // under one prefix the maps joined below would overwrite one another.
        const QString parameter = vtFormat(":sc%ld", n);
        assignments << vtFormat("%@ = %@", column->nameForQuery(), parameter);
        params.insert(parameter.mid(1), value);
    }
    if (assignments.isEmpty()) {
        if (queryParams)
            queryParams->clear();
        return {};
    }
    QVariantMap keyParams;
    // The key first: it sets the parameters, the shown values add theirs.
    QString clause = generateClauseForRow(oldRow, &keyParams);
    clause += generateShownValuesClause(shownRow ? *shownRow : oldRow, &keyParams);
    params.insert(keyParams);
    if (queryParams)
        *queryParams = params;
    return vtFormat("UPDATE %@ SET %@ WHERE %@;", nameForQuery(), assignments.join(QLatin1Char(',')), clause);
}

// Nothing is answered for a refused value, while a NULL to be stored comes back as an optional
// that holds a null value: test the optional, not its content.
std::optional<QVariant> SQLiteTable::valueToStore(const SQLiteTableColumn& column, const QVariant& value, VTError* error)
{
    QVariant stored;
    if (const std::optional<VTError> refused = applyDateRule(column, value, &stored, false)) {
        VTError::assign(error, *refused);
        return std::nullopt;
    }
    return stored;
}

QString SQLiteTable::generateDeleteForRow(const QVariantMap& row, QVariantMap* queryParams) const
{
    QVariantMap params;
    QString clause = generateClauseForRow(row, &params);
    clause += generateShownValuesClause(row, &params);
    if (queryParams)
        *queryParams = params;
    return vtFormat("DELETE FROM %@ WHERE %@", nameForQuery(), clause);
}

// Adds a term such as AND +a IS :sv0 for each column the row holds, so a row changed in the
// database since it was read no longer matches. A column missing from the row is not compared. The
// text begins with AND and must follow a key clause, and *queryParams is added to, not replaced.
QString SQLiteTable::generateShownValuesClause(const QVariantMap& row, QVariantMap* queryParams) const
{
    makeModels();
    const Models& made = models();
    QString clause;
    qsizetype number = 0;
    for (const std::shared_ptr<SQLiteTableColumn>& column : made.columns) {
        const auto found = row.constFind(column->name());
        if (found == row.cend())
            continue;
        const QVariant& value = found.value();
        const QString parameter = vtFormat(":sv%lu", quint64(number++));
        // IS compares NULL with NULL as equal. The unary plus takes the column's affinity away, so
        // SQLite converts neither side and the text 1 does not match the number 1. It leaves the
        // column's collation, under which NOCASE would take A for a; COLLATE BINARY overrules that
        // for texts.
        const bool text = value.typeId() == QMetaType::QString || VTUndecodedText::isUndecodedText(value);
        clause += vtFormat(" AND +%@ IS %@%@", column->nameForQuery(), parameter,
                           text ? QStringLiteral(" COLLATE BINARY") : QString());
        if (queryParams)
            queryParams->insert(parameter.mid(1), isNull(value) ? QVariant() : value);
    }
    return clause;
}

// Appends one term to the clause. The index does two jobs: 0 leaves out the leading AND, so only
// the first term may have it, and it names the parameter, so no two terms of a clause that bind a
// value may share one.
void SQLiteTable::generateClause(const QVariant& value, QVariantMap& params, const SQLNameForQueryObject& column,
                                 qsizetype index, QString& clause, const QString& collation)
{
    const QString joiner = index == 0 ? QString(QLatin1String("")) : QStringLiteral(" AND");
    // In SQL a = NULL is never true, so a null value needs IS NULL; it binds no parameter.
    if (isNull(value)) {
        clause += vtFormat("%@ %@ IS NULL", joiner, column.nameForQuery());
        return;
    }
    const QString parameter = vtFormat(":col%lu", quint64(index));
    const QString compared = collation.isEmpty()
        ? column.nameForQuery()
        : vtFormat("%@ COLLATE %@", column.nameForQuery(), escapeTableNamed(collation));
    clause += vtFormat("%@ %@ = %@", joiner, compared, parameter);
    params.insert(parameter.mid(1), value);
}

namespace {

// Writes the rowid as a column that is never quoted: the alias is a keyword-free name.
class RowIdName : public SQLNameForQueryObject
{
public:
    explicit RowIdName(QString name) : m_name(std::move(name)) {}
    [[nodiscard]] QString nameForQuery() const override { return m_name; }

private:
    QString m_name;
};

} // namespace

// Chooses the terms that name the row: the primary key; without one, a unique index on NOT NULL
// columns, else the rowid; and where there is no rowid, as in a view, the values under a unique
// index or, failing that, of the columns. *queryParams is replaced, so this call comes before
// those that add to it. keysByRowId() foretells the rowid cases and has to change along with this.
QString SQLiteTable::generateClauseForRow(const QVariantMap& row, QVariantMap* queryParams) const
{
    makeModels();
    const Models& made = models();
    QString clause;
    QVariantMap params;
    const QString rowId = rowIdAlias();
    // The row must hold the rowid under the very alias that rowIdAlias() answers, beside its
    // columns.
    auto keyOnRowId = [&] {
        generateClause(row.value(rowId), params, RowIdName(rowId), 0, clause);
    };

    if (!made.primaryKeys.isEmpty()) {
        // NULLs in a primary key of a rowid table are distinct: such a key may name many rows.
        bool hasNull = false;
        for (const std::shared_ptr<SQLiteTableColumn>& column : made.primaryKeys)
            hasNull = hasNull || isNull(row.value(column->name()));
        if (hasNull && !rowId.isNull()) {
            keyOnRowId();
        } else {
            const qsizetype keys = made.primaryKeys.size();
            for (qsizetype i = 0; i < keys; ++i) {
                const SQLiteTableColumn& key = *made.primaryKeys.at(i);
                const QVariant value = row.value(key.name());
                // This term has index i and the byte-for-byte one below keys + i, so with two text
                // keys the parameters are :col0 and :col1 here and :col2 and :col3 there.
                generateClause(value, params, key, i, clause);
                // The key may be declared under another collation than its column's (one
                // the schema does not keep): texts equal byte for byte are equal under any
                // collation, so this names one row whichever the key's is, and the term
                // before still finds it through an index under the column's collation.
                if ((value.typeId() == QMetaType::QString || VTUndecodedText::isUndecodedText(value))
                    && !hasBinaryCollation(key))
                    generateClause(value, params, key, keys + i, clause, QStringLiteral("BINARY"));
            }
        }
    } else if (!rowId.isNull()) {
        if (const std::shared_ptr<SQLiteTableIndex> key = notNullUniqueIndex()) {
            const QList<std::shared_ptr<SQLTableIndexColumn>> columns = key->indexColumns();
            // Each under the index's own collation, which alone makes the values unique.
            for (qsizetype i = 0; i < columns.size(); ++i)
                generateClause(row.value(columns.at(i)->name()), params, *columns.at(i), i, clause,
                               columns.at(i)->collate());
        } else {
            keyOnRowId();
        }
    } else {
        bool metUnique = false;
        qsizetype number = 0;
        // Stops at the first unique index that binds a value. One whose columns are all NULL in
        // this row adds just IS NULL terms, so the next index is added behind it; number runs on
        // over both, which keeps the AND and the parameter names right.
        for (const std::shared_ptr<SQLiteTableIndex>& index : made.indexes) {
            if (!params.isEmpty())
                break;
            if (!index->unique())
                continue;
            metUnique = true;
            for (const std::shared_ptr<SQLTableIndexColumn>& column : index->indexColumns())
                generateClause(row.value(column->name()), params, *column, number++, clause, column->collate());
        }
        if (!metUnique) {
            // A view's column may compare under a collation that makes other texts equal:
            // a text names its row only byte for byte.
            for (qsizetype i = 0; i < made.columns.size(); ++i) {
                const QVariant value = row.value(made.columns.at(i)->name());
                const bool text = value.typeId() == QMetaType::QString || VTUndecodedText::isUndecodedText(value);
                // i * 2 is 0 for the first column alone, as generateClause() needs, and differs
                // for each: three columns use :col0, :col2 and :col4.
                generateClause(value, params, *made.columns.at(i), i * 2, clause,
                               text ? QStringLiteral("BINARY") : QString());
            }
        }
    }
    if (queryParams)
        *queryParams = params;
    return clause;
}

// Builds a filter with one term for each column: the name a, the condition contains and the value
// %x% give WHERE a LIKE :cl0. The value is bound as it stands, so wildcards for LIKE have to be in
// it already. join, such as AND or OR, goes between the terms.
QString SQLiteTable::generateClauseWith(const QStringList& columns, const QStringList& conditions,
                                        const QVariantList& values, QVariantMap* queryParams,
                                        const QString& join) const
{
    // The CAST makes a TEXT column compare as numbers; without it texts compare character by
    // character, where '9' comes after '20'. A text that starts with no number counts as 0.
    static const QList<QPair<QStringList, const char*>> conditionTexts{
        {{QStringLiteral("like"), QStringLiteral("contains")}, "%@ LIKE %@"},
        {{QStringLiteral("equals"), QStringLiteral("is")}, "%@ = %@"},
        {{QStringLiteral("is not")}, "%@ != %@"},
        {{QStringLiteral("is less than")}, "CAST(%@ AS REAL) < %@"},
        {{QStringLiteral("is less than or equal to")}, "CAST(%@ AS REAL) <= %@"},
        {{QStringLiteral("is greater than")}, "CAST(%@ AS REAL) > %@"},
        {{QStringLiteral("is greater than or equal to")}, "CAST(%@ AS REAL) >= %@"},
    };
    VT_ASSERT(columns.size() == conditions.size() && columns.size() == values.size(),
              "The filter lists must have the same length.");
    QStringList parts;
    QVariantMap params;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString parameter = vtFormat(":cl%lu", quint64(i));
        const std::shared_ptr<SQLiteTableColumn> column = getColumnByName(columns.at(i));
        // A name the table does not have is still quoted, never written raw.
        const QString columnName = column ? column->nameForQuery() : escapeTableNamed(columns.at(i));
        const QString& condition = conditions.at(i);
        spdlog::info("Condition: {}", condition.toStdString());
        const char* text = nullptr;
        for (const auto& [words, format] : conditionTexts) {
            for (const QString& word : words) {
                if (condition.compare(word, Qt::CaseInsensitive) == 0)
                    text = format;
            }
        }
        parts << (text ? vtFormat(text, columnName, parameter)
                       : vtFormat("%@ %@ %@", columnName, condition, parameter));
        params.insert(parameter.mid(1), values.at(i));
    }
    if (queryParams)
        *queryParams = params;
    return vtFormat("WHERE %@", parts.join(vtFormat(" %@ ", join)));
}

QString SQLiteTable::csvColumnsForQuery() const
{
    makeModels();
    const Models& made = models();
    QStringList names;
    for (const std::shared_ptr<SQLiteTableColumn>& column : made.columns)
        names << column->nameForQuery();
    return names.join(QLatin1Char(','));
}

// Answers the first of SQLite's three names for the rowid that no column bears, since a column of
// that name hides it: with a column RowID the answer is _rowid_. Null means no rowid to use: in a
// view, in a WITHOUT ROWID table or when all three names are taken.
QString SQLiteTable::rowIdAlias() const
{
    makeModels();
    const Models& made = models();
    if (m_isView || m_withoutRowId)
        return {};
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
        bool taken = false;
        for (const std::shared_ptr<SQLiteTableColumn>& column : made.columns)
            taken = taken || SQLiteLexer::sameText(column->name(), QString::fromLatin1(alias));
        if (!taken)
            return QString::fromLatin1(alias);
    }
    return {};
}

// Tells whether rows have to be read with their rowid, because generateClauseForRow() will ask for
// it, for some rows at least. The order of the tests follows that method.
bool SQLiteTable::keysByRowId() const
{
    makeModels();
    const Models& made = models();
    if (rowIdAlias().isNull())
        return false;
    if (made.primaryKeys.isEmpty())
        return !notNullUniqueIndex();
    // An INTEGER PRIMARY KEY is the rowid itself and never NULL.
    if (made.primaryKeys.size() == 1
        && made.primaryKeys.first()->dataType().compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0)
        return false;
    for (const std::shared_ptr<SQLiteTableColumn>& column : made.primaryKeys) {
        if (column->allowsNulls())
            return true;
    }
    return false;
}

// NULLs in a unique index are distinct to SQLite, so such an index names one row only if each of
// its columns refuses NULL. An index column that the table has no column for rules the index out.
std::shared_ptr<SQLiteTableIndex> SQLiteTable::notNullUniqueIndex() const
{
    makeModels();
    const Models& made = models();
    for (const std::shared_ptr<SQLiteTableIndex>& index : made.indexes) {
        if (!index->identifiesRows())
            continue;
        bool allNotNull = true;
        for (const std::shared_ptr<SQLTableIndexColumn>& indexColumn : index->indexColumns()) {
            const std::shared_ptr<SQLiteTableColumn> column = getColumnByName(indexColumn->name());
            allNotNull = allNotNull && column && !column->allowsNulls();
        }
        if (allNotNull)
            return index;
    }
    return nullptr;
}

namespace {

// The first of base0, base1, ... that no name of `taken` equals, compared as SQLite compares names.
QString firstFreeName(const QString& base, const QStringList& taken)
{
    // With NewColumn0 and newcolumn1 taken, this answers NewColumn2; a gap is filled first. The
    // list is finite, so the loop ends.
    for (qint64 n = 0;; ++n) {
        const QString candidate = base + QString::number(n);
        if (std::none_of(taken.begin(), taken.end(),
                         [&](const QString& name) { return SQLiteLexer::sameText(name, candidate); }))
            return candidate;
    }
}

// Leading digits (with an optional sign) as a number; anything else reads as 0.
qint64 leadingInteger(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(0).trimmed().toLongLong() : 0;
}

} // namespace

// Builds a table with column and index objects of its own, so that edits to the copy's leave these
// alone. The columns come first, as keys, indexes and groups look theirs up in the copy. The row
// count is not carried over.
std::shared_ptr<SQLiteTable> SQLiteTable::copyTable() const
{
    makeModels();
    const Models& made = models();
    const Rare& rare = this->rare();
    auto copy = std::make_shared<SQLiteTable>();
    copy->m_name = m_name;
    copy->m_isView = m_isView;
    // A table's copy gets no statement. clauses() could then not read them from the copy, which is
    // why they are taken from this table below.
    if (m_isView)
        copy->m_origionalSQL = m_origionalSQL;
    // The rebuild must still see what the copy cannot express, and keep what it can.
    copy->mutableRare().clausesOutsideModel = rare.clausesOutsideModel;
    if (!m_isView)
        copy->mutableRare().clauses = clauses();

    QList<std::shared_ptr<SQLiteTableColumn>> columns;
    for (const auto& source : made.columns) {
        auto column = std::make_shared<SQLiteTableColumn>();
        column->setName(source->name());
        column->setIsPrimaryKey(source->isPrimaryKey());
        column->setIsIndividuallyUnique(source->isIndividuallyUnique());
        column->setDataType(source->dataType());
        column->setDataTypeLength(source->dataTypeLength());
        column->setAllowsNulls(source->allowsNulls());
        column->setDefaultValue(source->defaultValue());
        column->setAutoIncrement(source->autoIncrement());
        column->setCollation(source->collation());
        column->setIsGenerated(source->isGenerated());
        column->setParentTable(copy);
        columns << column;
    }
    copy->mutableModels().columns = columns;
    // The key keeps the order of its PRIMARY KEY clause, which need not be the column
    // order (and is the storage order of a WITHOUT ROWID table); a column marked as key
    // that the list does not hold yet follows in column order.
    QList<std::shared_ptr<SQLiteTableColumn>> primaryKeys;
    // Columns are matched by position, as the copy has them in the same order. With columns a, b
    // and c, the list (c, a) and b marked as key too, the result is c, a, b; a listed column no
    // longer marked drops out.
    for (const auto& key : made.primaryKeys) {
        const qsizetype position = made.columns.indexOf(key);
        if (position >= 0 && columns.at(position)->isPrimaryKey() && !primaryKeys.contains(columns.at(position)))
            primaryKeys << columns.at(position);
    }
    for (const auto& column : std::as_const(columns)) {
        if (column->isPrimaryKey() && !primaryKeys.contains(column))
            primaryKeys << column;
    }
    copy->mutableModels().primaryKeys = primaryKeys;

    QList<std::shared_ptr<SQLiteTableIndex>> indexes;
    for (const auto& source : made.indexes) {
        auto index = std::make_shared<SQLiteTableIndex>();
        index->setIndexName(source->indexName());
        index->setUnique(source->unique());
        index->setTable(copy);
        index->setOrigionalSQL(source->origionalSQL());
        index->setIsPartial(source->isPartial());
        index->setHasExpressions(source->hasExpressions());
        for (const auto& indexColumn : source->indexColumns()) {
            if (const auto column = copy->getColumnByName(indexColumn->name()))
                index->addColumn(*column, indexColumn->sortMode(), indexColumn->collate());
        }
        index->setKeysAsRead(source->keysAsRead());
        indexes << index;
    }
    copy->mutableModels().indexes = indexes;

    QList<std::shared_ptr<SQLiteTableForeignKey>> foreignKeys;
    for (const auto& key : rare.foreignKeys)
        foreignKeys << key->copyForeignKey();
    copy->mutableRare().foreignKeys = foreignKeys;

    for (const auto& trigger : rare.triggers)
        copy->addTrigger(trigger->copyTrigger());

    QList<UniqueGroup> groups;
    for (const UniqueGroup& source : made.uniqueColumns) {
        UniqueGroup group;
        for (const UniqueEntry& entry : source) {
            if (!entry.column)
                continue;
            if (const auto column = copy->getColumnByName(entry.column->name()))
                group.append({column, entry.sortOrder});
        }
        groups << group;
    }
    copy->mutableModels().uniqueColumns = groups;

    // Through the setter, which works out m_isVirtual for the copy as well.
    copy->setVirtualModDetails(rare.virtualModDetails);
    copy->m_withoutRowId = m_withoutRowId;
    return copy;
}

// Appends a nullable char(128) column. Without a name it gets the first free one of NewColumn0,
// NewColumn1 and so on; a name given is taken unchecked. The table has to be owned by a
// shared_ptr, or shared_from_this() throws.
std::shared_ptr<SQLiteTableColumn> SQLiteTable::addDefaultColumn(const std::optional<QString>& name)
{
    makeModels();
    Models& made = mutableModels();
    QStringList taken;
    for (const auto& column : made.columns)
        taken << column->name();
    auto column = std::make_shared<SQLiteTableColumn>();
    column->setName(name ? *name : firstFreeName(QStringLiteral("NewColumn"), taken));
    column->setDataType(QStringLiteral("char"));
    column->setDataTypeLength(QStringLiteral("128"));
    column->setAllowsNulls(true);
    column->setParentTable(shared_from_this());
    QList<std::shared_ptr<SQLiteTableColumn>> columns = made.columns;
    columns << column;
    made.columns = columns;
    return column;
}

std::shared_ptr<SQLiteTableIndex> SQLiteTable::addDefaultIndex()
{
    makeModels();
    Models& made = mutableModels();
    VT_ASSERT(!made.columns.isEmpty(), "A default index needs a column.");
    QStringList taken;
    for (const auto& index : made.indexes)
        taken << index->indexName();
    auto index = std::make_shared<SQLiteTableIndex>();
    index->setIndexName(firstFreeName(QStringLiteral("NewIndex"), taken));
    index->setUnique(false);
    index->addColumn(*made.columns.first(), QStringLiteral("ASC"), QString(""));
    index->setTable(shared_from_this());
    QList<std::shared_ptr<SQLiteTableIndex>> indexes = made.indexes;
    indexes << index;
    made.indexes = indexes;
    return index;
}

// Takes the highest number in use plus one and fills no gaps, unlike firstFreeName(): NewTrigger0
// and NewTrigger4 lead to NewTrigger5. A name like NewTriggerX counts as 0.
std::shared_ptr<SQLiteTableTrigger> SQLiteTable::addDefaultTrigger()
{
    Rare& rare = mutableRare();
    const QString prefix = QStringLiteral("NewTrigger");
    std::optional<qint64> largest;
    for (const auto& trigger : rare.triggers) {
        if (!trigger->name().startsWith(prefix, Qt::CaseSensitive))
            continue;
        QString rest = trigger->name();
        rest.remove(prefix, Qt::CaseSensitive);
        const qint64 number = leadingInteger(rest);
        largest = largest ? std::max(*largest, number) : number;
    }
    const QString name = prefix + QString::number(largest ? *largest + 1 : 0);
    auto trigger = std::make_shared<SQLiteTableTrigger>();
    trigger->setName(name);
    trigger->setSql(vtFormat("CREATE TRIGGER %@ \r\nAFTER INSERT ON %@\r\nBEGIN\r\n  SELECT * FROM new;\r\nEND\r\n", name,
                             nameForQuery()));
    addTrigger(trigger);
    return trigger;
}

// Starts as a key of the table to itself, from its first column to an empty target name. Each
// local column has its target at the same place in the second list, and removeColumnAtIndex()
// counts on that.
std::shared_ptr<SQLiteTableForeignKey> SQLiteTable::addDefaultForeignKey()
{
    makeModels();
    Models& made = mutableModels();
    Rare& rare = mutableRare();
    auto key = std::make_shared<SQLiteTableForeignKey>();
    key->setTargetTable(shared_from_this());
    key->setTargetTableName(m_name);
    if (!made.columns.isEmpty()) {
        key->setLocalColumns({made.columns.first()->name()});
        key->setTargetColumns({QString("")});
    }
    QList<std::shared_ptr<SQLiteTableForeignKey>> keys = rare.foreignKeys;
    keys << key;
    rare.foreignKeys = keys;
    return key;
}

// Takes the column out of the clauses, foreign keys, indexes, primary key and UNIQUE groups, and
// out of the list last. The index must be within the list. Foreign keys and indexes are changed in
// place, so others who hold them see it.
void SQLiteTable::removeColumnAtIndex(qsizetype index)
{
    makeModels();
    Models& made = mutableModels();
    Rare& rare = mutableRare();
    const std::shared_ptr<SQLiteTableColumn> removed = made.columns.at(index);
    const QString name = removed->name();
    if (!m_isView) {
        // The stored statement still names the column, so the clauses are read from it once,
        // before the first edit, and kept; from then on clauses() answers these.
        if (!rare.clauses)
            rare.clauses = clauses();
        rare.clauses->removeColumn(name);
    }

    QList<std::shared_ptr<SQLiteTableForeignKey>> keys;
    for (const auto& key : rare.foreignKeys) {
        QStringList local = key->localColumns();
        QStringList target = key->targetColumns();
        // Backwards, so that a removal does not shift the places still to be visited.
        for (qsizetype i = local.size() - 1; i >= 0; --i) {
            if (!SQLiteLexer::sameText(local.at(i), name))
                continue;
            local.removeAt(i);
            // The target list may be shorter: REFERENCES t without columns means the primary key
            // of t.
            if (i < target.size())
                target.removeAt(i);
        }
        key->setLocalColumns(local);
        key->setTargetColumns(target);
        if (!local.isEmpty())
            keys << key;
    }
    rare.foreignKeys = keys;

    QList<std::shared_ptr<SQLiteTableIndex>> indexes = made.indexes;
    for (qsizetype i = indexes.size() - 1; i >= 0; --i) {
        const std::shared_ptr<SQLiteTableIndex>& tableIndex = indexes.at(i);
        bool lost = false;
        for (qsizetype c = tableIndex->numberOfColumns() - 1; c >= 0; --c) {
            if (SQLiteLexer::sameText(tableIndex->columnAtIndex(c)->name(), name)) {
                tableIndex->deleteColumnAtIndex(c);
                lost = true;
            }
        }
        // An index on expressions alone lists no column: it goes only with a column it had.
        if (lost && tableIndex->numberOfColumns() == 0)
            indexes.removeAt(i);
    }
    made.indexes = indexes;

    QList<std::shared_ptr<SQLiteTableColumn>> primaryKeys;
    for (const auto& key : made.primaryKeys) {
        if (key->name() != name)
            primaryKeys << key;
    }
    made.primaryKeys = primaryKeys;

    QList<UniqueGroup> groups;
    for (const UniqueGroup& source : made.uniqueColumns) {
        UniqueGroup group;
        for (const UniqueEntry& entry : source) {
            // Compared as the same object, not by name. A group that loses its last member stays
            // in the list as an empty one.
            if (entry.column != removed)
                group.append(entry);
        }
        groups << group;
    }
    made.uniqueColumns = groups;

    QList<std::shared_ptr<SQLiteTableColumn>> columns = made.columns;
    columns.removeAt(index);
    made.columns = columns;
}

// Primary keys and UNIQUE groups share the column objects and follow the new name by themselves;
// clauses, indexes and foreign keys are told one by one.
void SQLiteTable::renameColumn(const QString& oldName, const QString& newName)
{
    makeModels();
    Models& made = mutableModels();
    Rare& rare = mutableRare();
    if (!m_isView) {
        if (!rare.clauses)
            rare.clauses = clauses();
        rare.clauses->renameColumn(oldName, newName);
    }
    for (const auto& column : made.columns) {
        if (column->name() == oldName)
            column->setName(newName);
    }
    for (const auto& index : made.indexes)
        index->renameColumn(oldName, newName);
    for (const auto& key : rare.foreignKeys) {
        QStringList local = key->localColumns();
        for (QString& column : local) {
            if (SQLiteLexer::sameText(column, oldName))
                column = newName;
        }
        key->setLocalColumns(local);
    }
}

void SQLiteTable::removeIndexAtIndex(qsizetype index)
{
    makeModels();
    Models& made = mutableModels();
    QList<std::shared_ptr<SQLiteTableIndex>> indexes = made.indexes;
    indexes.removeAt(index);
    made.indexes = indexes;
}

void SQLiteTable::removeTriggerAtIndex(qsizetype index)
{
    Rare& rare = mutableRare();
    QList<std::shared_ptr<SQLiteTableTrigger>> triggers = rare.triggers;
    triggers.removeAt(index);
    rare.triggers = triggers;
}

void SQLiteTable::removeForeignKeyAtIndex(qsizetype index)
{
    Rare& rare = mutableRare();
    QList<std::shared_ptr<SQLiteTableForeignKey>> keys = rare.foreignKeys;
    keys.removeAt(index);
    rare.foreignKeys = keys;
}

void SQLiteTable::addTrigger(const std::shared_ptr<SQLiteTableTrigger>& trigger)
{
    Rare& rare = mutableRare();
    QList<std::shared_ptr<SQLiteTableTrigger>> triggers = rare.triggers;
    triggers << trigger;
    rare.triggers = triggers;
}

QStringList SQLiteTable::queriesForTriggers() const
{
    const Rare& rare = this->rare();
    QStringList queries;
    for (const auto& trigger : rare.triggers)
        queries << trigger->creationQuery();
    return queries;
}

// Answers statements to be run in this order. SQLite refuses a new name that differs from the old
// one in letter case alone, so a table goes through a unique name in between: t to [x], then [x]
// to T.
QStringList SQLiteTable::generateRenameTable(const QString& newName) const
{
    const Rare& rare = this->rare();
    const QString sql = origionalSQL();
    if (!m_isView) {
        const QString unique = SQLiteTableStatements::uniqueName();
        return {vtFormat("ALTER %@ %@ RENAME TO [%@];", "TABLE", nameForQuery(), unique),
                vtFormat("ALTER %@ [%@] RENAME TO %@;", "TABLE", unique, escapeTableNamed(newName))};
    }
    // ALTER TABLE renames no view, so the view is dropped and created again under the new name.
    // When its head cannot be read, the empty list keeps the DROP from being issued alone.
    const ViewHead head = readViewHead(sql);
    if (head.nameStart < 0) {
        spdlog::error("Failed to find the name of view {}. View was: {}.", m_name.toStdString(),
                      sql.toStdString());
        return {};
    }
    QString created = sql;
    created.replace(head.nameStart, head.nameEnd - head.nameStart, escapeTableNamed(newName));
    QStringList statements{generateDrop(), created};
    // Dropping a view drops its triggers too, so they follow, with the view's name changed in
    // their text.
    for (const auto& trigger : rare.triggers) {
        statements << SQLTableReferenceRewriter::replaceReferences(trigger->creationQuery(), m_name,
                                                                  escapeTableNamed(newName));
    }
    return statements;
}

// Answers the view's statement with the table renamed inside its SELECT. Reading starts at body,
// so the view's own name and column list stay as they are.
QString SQLiteTable::changesForTableNameForView(const QString& oldTableName, const QString& newTableName) const
{
    const QString sql = origionalSQL();
    spdlog::info("changeTableNameForView (named {}) - Regex: {}.\r\nCurrent: {}", m_name.toStdString(),
                 oldTableName.toStdString(), sql.toStdString());
    // Without a readable head the whole text is read: a view's head names no table.
    const qsizetype body = std::max<qsizetype>(readViewHead(sql).bodyStart, 0);
    const QString output = SQLTableReferenceRewriter::replaceReferences(sql, oldTableName,
                                                                        escapeTableNamed(newTableName), body);
    spdlog::info("Output is: {}", output.toStdString());
    return output;
}

// Describes what renaming a table does to this one: the statement with its REFERENCES changed and
// a model to match. Null means that the text came out as it was.
std::shared_ptr<SQLiteChange> SQLiteTable::changeForTable(const QString& oldTableName, const QString& newTableName) const
{
    const QString sql = origionalSQL();
    // The table's name in the letter cases SQLite takes for it, and no other name.
    const QRegularExpression reference(
        QStringLiteral(R"(.*?%1\s*(['`"\[]?%2)\s*\()")
            .arg(SQLiteLexer::caseBlindPattern(u"REFERENCES"), SQLiteLexer::caseBlindPattern(oldTableName)),
        QRegularExpression::UseUnicodePropertiesOption);
    VT_ASSERT(reference.isValid(), reference.errorString());

    auto change = std::make_shared<SQLiteChange>();
    change->setPreviousTableName(oldTableName);
    change->setTargetTableName(newTableName);
    change->setOrigionalSQL(sql);
    change->setShouldApply(true);
    QList<std::shared_ptr<SQLiteTable>> standIns;
    change->setTarget(copyForRename(oldTableName, newTableName, &standIns, nullptr));
    // standIns is local to this call; handed to the change, the tables outlive it whatever hold
    // the keys have on them.
    for (const auto& standIn : standIns)
        change->retain(standIn);

    const QString replacement = escapeTableNamed(newTableName);
    QString updated = sql;
    bool replaced = false;
    qsizetype from = 0;
    while (from <= updated.size()) {
        const QRegularExpressionMatch match = reference.match(updated, from);
        if (!match.hasMatch())
            break;
        updated.replace(match.capturedStart(1), match.capturedLength(1), replacement);
        // Goes on behind the name just written. From the same place, a new name that contains the
        // old could match again and again.
        from = match.capturedStart(1) + replacement.size();
        replaced = true;
    }
    if (replaced)
        change->setChangeDescription(QStringLiteral("Update foreign key"));
    change->setUpdatedSQL(updated);
    return updated != sql ? change : nullptr;
}

// Answers a copy whose foreign keys to the renamed table point to a copy of that table under the
// new name, one for each such key; the real target keeps the old name. Without such keys the
// result is a plain copy and *repointed is false.
std::shared_ptr<SQLiteTable> SQLiteTable::copyForRename(const QString& oldTableName, const QString& newTableName,
                                                        QList<std::shared_ptr<SQLiteTable>>* standIns,
                                                        bool* repointed) const
{
    std::shared_ptr<SQLiteTable> copy = copyTable();
    bool changed = false;
    for (const auto& key : copy->foreignKeys()) {
        const std::shared_ptr<SQLiteTable> target = key->targetTable();
        if (!target || !SQLTableReferenceRewriter::sameName(target->name(), oldTableName))
            continue;
        std::shared_ptr<SQLiteTable> standIn = target->copyTable();
        standIn->setName(newTableName);
        key->setTargetTable(standIn);
        key->setTargetTableName(newTableName);
        if (standIns)
            *standIns << standIn;
        changed = true;
    }
    // The renamed table itself goes by its new name by the time its keys are rebuilt.
    if (changed && SQLTableReferenceRewriter::sameName(m_name, oldTableName))
        copy->setName(newTableName);
    if (repointed)
        *repointed = changed;
    return copy;
}
