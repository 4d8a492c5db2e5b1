/*
 * Pulls facts out of a trigger's stored SQL with regular expressions and builds SQL back from it
 * for re-creating, renaming and dropping. The table name and the event are matched anew in the
 * text on each call, while the trigger's name is held beside the text and does not follow when the
 * text is set. Loading from a cursor fills name and text; the temporary flag is set separately and
 * decides the schema that the creation and drop statements name.
 */
#include "SQLiteTableTrigger.h"

#include "SQLTableReferenceRewriter.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSchemaHealth.h"
#include "SQLiteTable.h"
#include "VTAssert.h"
#include "VTFormat.h"

#include <QRegularExpression>

#include <spdlog/spdlog.h>

namespace {

constexpr QRegularExpression::PatternOptions CaseInsensitive =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// Returns capture group 1 of the first match, so a pattern must put the wanted part in its first
// group and keep groups before it non-capturing. Letter case is ignored.
std::optional<QString> firstGroup(const QString& pattern, const QString& text)
{
    const QRegularExpression expression(pattern, CaseInsensitive);
    VT_ASSERT(expression.isValid(), expression.errorString());
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

} // namespace

std::optional<QString> SQLiteTableTrigger::triggerNameFromSQL(const QString& sql)
{
    return firstGroup(QStringLiteral(R"(CREATE\s+TRIGGER\s+([^\s]+))"), sql);
}

std::optional<QString> SQLiteTableTrigger::tableNameFromTrigger(const SQLiteTableTrigger& trigger)
{
    return firstGroup(QStringLiteral(R"(\s+ON\s+([^\s]+))"), trigger.sql());
}

std::optional<SQLiteTableTrigger::Event> SQLiteTableTrigger::insteadOfEvent() const
{
    // The head up to the event: CREATE [TEMP] TRIGGER [IF NOT EXISTS] [schema.]name,
    // where a name may be quoted and hold blanks.
    static const QString name = QStringLiteral(R"((?:"(?:[^"]|"")*"|\[[^\]]*\]|`(?:[^`]|``)*`|[^\s."`\[]+))");
    // The match is anchored at the start, so the words INSTEAD OF in the body cannot count. The
    // name pattern has no capturing group, which leaves the event as group 1: CREATE TRIGGER "a b"
    // INSTEAD OF update ON v yields "update", upper-cased below to UPDATE.
    const std::optional<QString> event = firstGroup(
        QStringLiteral(R"(^\s*CREATE\s+(?:TEMP\s+|TEMPORARY\s+)?TRIGGER\s+(?:IF\s+NOT\s+EXISTS\s+)?)") + name +
            QStringLiteral(R"((?:\s*\.\s*)") + name +
            QStringLiteral(R"()?\s+INSTEAD\s+OF\s+(DELETE|INSERT|UPDATE)\b)"),
        m_sql);
    if (!event)
        return std::nullopt;
    const QString word = event->toUpper();
    if (word == QLatin1String("INSERT"))
        return Event::Insert;
    if (word == QLatin1String("UPDATE"))
        return Event::Update;
    // The pattern admits just three words, so what is neither INSERT nor UPDATE is DELETE.
    return Event::Delete;
}

QList<std::shared_ptr<SQLiteTableTrigger>> SQLiteTableTrigger::triggersFromResultSet(SQLiteResultCursor& cursor)
{
    QList<std::shared_ptr<SQLiteTableTrigger>> triggers;
    while (cursor.next()) {
        // The temporary flag keeps its default of false here; a caller reading the temporary
        // schema has to set it.
        auto trigger = std::make_shared<SQLiteTableTrigger>();
        trigger->m_name = cursor.value(QStringLiteral("name")).toString();
        trigger->m_sql = cursor.value(QStringLiteral("sql")).toString();
        triggers << trigger;
    }
    return triggers;
}

std::shared_ptr<SQLiteTableTrigger> SQLiteTableTrigger::copyTrigger() const
{
    auto copy = std::make_shared<SQLiteTableTrigger>();
    copy->m_name = m_name;
    copy->m_sql = m_sql;
    copy->m_temporary = m_temporary;
    return copy;
}

QString SQLiteTableTrigger::creationQuery() const
{
    return vtFormat("%@;", SQLiteSchemaHealth::creationStatement(m_sql, m_temporary));
}

std::optional<QString> SQLiteTableTrigger::changesForTableRename(const QString& oldTableName,
                                                                 const QString& newTableName) const
{
    return changesForTableRename(oldTableName, newTableName, creationQuery());
}

std::optional<QString> SQLiteTableTrigger::changesForTableRename(const QString& oldTableName,
                                                                 const QString& newTableName,
                                                                 const QString& targetSQL) const
{
    return SQLTableReferenceRewriter::replaceReferences(targetSQL, oldTableName, newTableName);
}

QString SQLiteTableTrigger::displayName() const
{
    return vtFormat("Trigger: %@", m_name);
}

QString SQLiteTableTrigger::generateDrop() const
{
    return vtFormat("DROP TRIGGER IF EXISTS %@%@", m_temporary ? "temp." : "", SQLiteTable::escapeTableNamed(m_name));
}
