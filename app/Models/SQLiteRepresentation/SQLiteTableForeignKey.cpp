/*
 * Reads the foreign keys of a table and writes them back as FOREIGN KEY clauses. Keys come either
 * from the CREATE text through a regular expression, or from SQLite's own list, whose rows
 * foreignKeysFromList groups into keys. Both ways look the parent up by name and keep that name
 * beside a weak pointer to the model, so sql() can still name the parent when no model is there.
 * The editing methods work on the same positions of both column lists, which sql() then writes out
 * side by side.
 */
#include "SQLiteTableForeignKey.h"

#include "SQLiteCodeText.h"
#include "SQLiteConnection.h"
#include "SQLiteLexer.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "VTAssert.h"
#include "VTFormat.h"

#include <QRegularExpression>

namespace {

// Compiled once, on first use. The groups are the local columns, the parent's name, the referenced
// columns with their parentheses, and the rest up to the next comma or closing parenthesis.
// FOREIGN KEY (a, b) REFERENCES "t" (x, y) ON DELETE CASCADE gives "a, b", "t", "(x, y)" and " ON
// DELETE CASCADE".
const QRegularExpression& clauseExpression()
{
    static const QRegularExpression expression = [] {
        QRegularExpression compiled(
            QStringLiteral(R"(FOREIGN\s*KEY\s*\(([^(]+)\)\s*REFERENCES\s*["\[]?([a-z0-9 _]+)["\]]?)"
                           R"(\s*(\([^)]+\))?([^,)]*))"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        VT_ASSERT(compiled.isValid(), vtFormat("Unable to compile expression. Error: %@", compiled.errorString()));
        return compiled;
    }();
    return expression;
}

// White space and the quoting characters a name may be wrapped in; the backquote stays.
bool isTrimCharacter(QChar c)
{
    return c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('(') || c == QLatin1Char(')')
        || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('"');
}

// Peels these characters from both ends in whatever mix they come, and leaves the inside alone: (
// "id" ) becomes id, and [my col] becomes my col. A text made only of them becomes empty.
QString trimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimCharacter(text.at(start)))
        ++start;
    while (end > start && isTrimCharacter(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// The parentheses around the whole list go with its first and last items: "(x, y)" splits into
// "(x" and " y)", which trim to x and y.
QStringList trimmedList(const QString& text)
{
    QStringList items;
    for (const QString& item : text.split(QLatin1Char(',')))
        items << trimmed(item);
    return items;
}

// The table SQLite finds for a key's target: names compared ignoring the case of ASCII
// letters only ("é" and "É" are two tables).
std::shared_ptr<SQLiteTable> tableNamed(const QString& name, const QList<std::shared_ptr<SQLiteTable>>& allTables)
{
    // The first match wins; a parent missing from the list gives null, and the key then keeps only
    // its name.
    for (const std::shared_ptr<SQLiteTable>& table : allTables) {
        if (SQLiteLexer::sameText(table->name(), name))
            return table;
    }
    return nullptr;
}

} // namespace

QList<std::shared_ptr<SQLiteTableForeignKey>>
SQLiteTableForeignKey::foreignKeysForTable(const SQLiteTable& table,
                                           const QList<std::shared_ptr<SQLiteTable>>& allTables, VTError* error)
{
    Q_UNUSED(error);
    QList<std::shared_ptr<SQLiteTableForeignKey>> keys;
    const QString code = SQLiteCodeText::withoutCommentsAndStrings(table.origionalSQL());
    QRegularExpressionMatchIterator matches = clauseExpression().globalMatch(code);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        auto key = std::make_shared<SQLiteTableForeignKey>();
        key->m_localColumns = trimmedList(match.captured(1));
        // The name group accepts blanks, so in "REFERENCES parent (id)" it takes "parent " with
        // the blank, which has to go before the lookup.
        key->m_targetTableName = trimmed(match.captured(2));
        key->m_targetTable = tableNamed(key->m_targetTableName, allTables);
        if (match.hasCaptured(3))
            key->m_targetColumns = trimmedList(match.captured(3));
        // This group can match an empty text or mere blanks, so it is trimmed and tested before it
        // counts as actions.
        if (match.hasCaptured(4)) {
            const QString extra = match.captured(4).trimmed();
            if (!extra.isEmpty())
                key->m_extraData = extra;
        }
        keys << key;
    }
    return keys;
}

bool SQLiteTableForeignKey::foreignKeysForTable(const SQLiteTable& table, const QString& schema,
                                                const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                                SQLiteConnection& database,
                                                QList<std::shared_ptr<SQLiteTableForeignKey>>* keys, VTError* error)
{
    // SQLite numbers a table's keys from the last declared one; descending ids give the
    // order of the text.
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
        QStringLiteral("SELECT id, seq, \"table\", \"from\", \"to\", on_update, on_delete, \"match\" "
                       "FROM pragma_foreign_key_list(?, ?) ORDER BY id DESC, seq ASC"),
        QVariantList{table.name(), schema});
    // No cursor means the statement could not be run; the connection holds the reason.
    if (!cursor) {
        VTError::assign(error, database.lastError());
        return false;
    }
    QList<ListRow> rows;
    while (cursor->next()) {
        // The target column stays a QVariant: foreignKeysFromList tells a key without named target
        // columns by its validity, which a conversion to text would lose.
        rows.append({cursor->value(0).toLongLong(), cursor->value(1).toLongLong(), cursor->value(2).toString(),
                     cursor->value(3).toString(), cursor->value(4), cursor->value(5).toString(),
                     cursor->value(6).toString(), cursor->value(7).toString()});
    }
    // next() returning false ends the loop on a failure as well as at the end of the rows. Without
    // this test a list cut short would pass for the complete one.
    if (cursor->stepResultCode() != SQLiteConnection::ResultDone) {
        VTError::assign(error, VTError(SQLiteConnection::ErrorDomain, cursor->stepResultCode(),
                                       vtFormat("Unable to read the foreign keys of %@.", table.name())));
        return false;
    }
    // The caller's list is written only here, after a full read, so a failure leaves it as it was.
    // A null `keys` just checks that the list can be read.
    if (keys)
        *keys = foreignKeysFromList(rows, [&allTables](const QString& name) { return tableNamed(name, allTables); });
    return true;
}

QList<std::shared_ptr<SQLiteTableForeignKey>> SQLiteTableForeignKey::foreignKeysFromList(
    const QList<ListRow>& rows, const std::function<std::shared_ptr<SQLiteTable>(const QString&)>& tableNamed)
{
    // A new key begins wherever the id changes, so the rows of one key must be adjacent. Rows (id
    // 1, a to x), (id 1, b to y), (id 0, c to z) give two keys: a, b to x, y first, then c to z.
    QList<std::shared_ptr<SQLiteTableForeignKey>> found;
    qint64 currentId = -1;
    std::shared_ptr<SQLiteTableForeignKey> key;
    for (const ListRow& row : rows) {
        // Testing `key` as well starts a key at the first row whatever its id is.
        if (!key || row.id != currentId) {
            currentId = row.id;
            key = std::make_shared<SQLiteTableForeignKey>();
            key->m_targetTableName = row.table;
            key->m_targetTable = tableNamed(key->m_targetTableName);
            // Parent, actions and match come from the key's first row; later rows add columns
            // only. SQLite's defaults, NO ACTION and NONE, are left out, so a plain key has no
            // extra data. CASCADE on delete with NO ACTION on update gives "ON DELETE CASCADE".
            // SQLiteTableStatements compares this text as it stands, so its order and spelling
            // matter.
            QStringList actions;
            if (!row.onDelete.isEmpty() && row.onDelete != QLatin1String("NO ACTION"))
                actions << QStringLiteral("ON DELETE ") + row.onDelete;
            if (!row.onUpdate.isEmpty() && row.onUpdate != QLatin1String("NO ACTION"))
                actions << QStringLiteral("ON UPDATE ") + row.onUpdate;
            if (!row.match.isEmpty() && row.match != QLatin1String("NONE"))
                actions << QStringLiteral("MATCH ") + row.match;
            if (!actions.isEmpty())
                key->m_extraData = actions.join(QLatin1Char(' '));
            found << key;
        }
        key->m_localColumns << row.from;
        // A key on the referenced table's primary key names no target columns.
        if (row.to.isValid())
            key->m_targetColumns << row.to.toString();
    }
    return found;
}

QString SQLiteTableForeignKey::sql() const
{
    // Locked once, so the model lives until the text is built. A key spelled "Parent" on a table
    // named "parent" keeps its spelling; once that table is called "people", the new name is
    // written. With no model left, the stored name serves.
    const std::shared_ptr<SQLiteTable> target = targetTable();
    // The parent as the key spells it, unless it now bears another name.
    const QString targetName = target && (m_targetTableName.isEmpty() || !SQLiteLexer::sameText(target->name(), m_targetTableName))
        ? target->nameForQuery()
        : SQLiteTable::escapeTableNamed(m_targetTableName);
    // Column names are written quoted where SQLite needs it, on both sides: a blank, a
    // keyword or a bracket in one would otherwise break the statement or name another
    // column. A key read from the CREATE text keeps its backquoted names as written there.
    const auto quoted = [](const QStringList& names) {
        QStringList escaped;
        for (const QString& name : names) {
            // Only the backquotes are left on a name read from the text; a name that
            // merely holds brackets or double quotes ("[br]") is quoted like any other.
            const bool asWritten =
                name.size() >= 2 && name.startsWith(QLatin1Char('`')) && name.endsWith(QLatin1Char('`'));
            escaped << (asWritten ? name : SQLiteTable::escapeTableNamed(name));
        }
        return escaped.join(QStringLiteral(", "));
    };
    // Without target columns the second list is left out altogether: REFERENCES with a bare table
    // name means its primary key, while empty parentheses would be a syntax error.
    QString text = m_targetColumns.isEmpty()
        ? vtFormat("FOREIGN KEY (%@) REFERENCES %@", quoted(m_localColumns), targetName)
        : vtFormat("FOREIGN KEY (%@) REFERENCES %@ (%@)", quoted(m_localColumns), targetName,
                   quoted(m_targetColumns));
    if (!m_extraData.isEmpty())
        text += vtFormat(" %@", m_extraData);
    return text;
}

std::shared_ptr<SQLiteTableForeignKey> SQLiteTableForeignKey::copyForeignKey() const
{
    // The lists are values, so changing the copy leaves this key alone; the parent's model is
    // shared, still weakly. A field added to the class has to be copied here too.
    auto copy = std::make_shared<SQLiteTableForeignKey>();
    copy->m_localColumns = m_localColumns;
    copy->m_targetTable = m_targetTable;
    copy->m_targetTableName = m_targetTableName;
    copy->m_targetColumns = m_targetColumns;
    copy->m_extraData = m_extraData;
    return copy;
}

void SQLiteTableForeignKey::addNewColumn()
{
    // Both sides grow by one empty name, so that lists of equal length stay parallel.
    m_localColumns = QStringList(m_localColumns) << QString(QLatin1String(""));
    m_targetColumns = QStringList(m_targetColumns) << QString(QLatin1String(""));
}

void SQLiteTableForeignKey::removeColumnAtIndex(qsizetype index)
{
    if (index < 0)
        return;
    // Each list has its own range test, since the target list may be empty: removing position 1
    // from (a, b) with no target columns leaves (a) and still none. A position past both ends
    // changes nothing.
    if (index < m_localColumns.size()) {
        QStringList columns = m_localColumns;
        columns.removeAt(index);
        m_localColumns = columns;
    }
    if (index < m_targetColumns.size()) {
        QStringList columns = m_targetColumns;
        columns.removeAt(index);
        m_targetColumns = columns;
    }
}

QString SQLiteTableForeignKey::displayName() const
{
    return QStringLiteral("Foreign Key");
}

QString SQLiteTableForeignKey::description() const
{
    const std::shared_ptr<SQLiteTable> target = targetTable();
    // The parent's current name is preferred; the stored one stands in when no model is there.
    return vtFormat("Foreign Key. Local Columns: %@. Target Table: %@. Target Columns: %@.",
                    m_localColumns.join(QStringLiteral(", ")), target ? target->name() : m_targetTableName,
                    m_targetColumns.join(QStringLiteral(", ")));
}
