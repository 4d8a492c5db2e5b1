#include "SQLiteTableTrigger.h"

#include "SQLTableManager.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "VTAssert.h"
#include "VTFormat.h"

#include <QRegularExpression>

#include <spdlog/spdlog.h>

namespace {

constexpr QRegularExpression::PatternOptions CaseInsensitive =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

std::optional<QString> firstGroup(const QString& pattern, const QString& text)
{
    const QRegularExpression expression(pattern, CaseInsensitive);
    VT_ASSERT(expression.isValid(), expression.errorString());
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// Replaces, from `position` on, every reference to `oldName` in `text` by `replacement`.
// A reference stands after a blank, a quote, a bracket or an opening parenthesis and
// before a closing parenthesis, a blank, a quote, a bracket, a dot or the end, so
// longer names that begin with the old one stay as they are.
QString replaceTableReferences(const QString& text, const QString& oldName, const QString& replacement,
                               qsizetype position)
{
    const QRegularExpression reference(
        QStringLiteral(R"([\s"\[`\(]{1}%1([\)\s"\[`\.]{1}|$))").arg(QRegularExpression::escape(oldName)),
        CaseInsensitive);
    VT_ASSERT(reference.isValid(), reference.errorString());
    const QSet<QChar>& opening = SQLTableManager::beginQuoteCharacterSet();
    const QSet<QChar>& closing = SQLTableManager::endQuoteCharacterSet();
    QString result = text;
    qsizetype searchFrom = position;
    while (searchFrom <= result.size()) {
        const QRegularExpressionMatch match = reference.match(result, searchFrom);
        if (!match.hasMatch())
            break;
        qsizetype start = match.capturedStart();
        qsizetype length = match.capturedLength();
        const QChar first = result.at(start);
        const QChar last = result.at(start + length - 1);
        if (opening.contains(first) && !closing.contains(last)) {
            qsizetype quote = -1;
            for (qsizetype i = start + length; i < result.size(); ++i) {
                if (closing.contains(result.at(i))) {
                    quote = i;
                    break;
                }
            }
            if (quote >= 0) {
                const qsizetype extended = quote - start + 1;
                if (result.mid(start + 1, extended - 2) != oldName) {
                    searchFrom = quote + 1;
                    continue;
                }
                length = extended;
            }
        }
        const QString found = result.mid(start, length);
        const QChar foundLast = found.back();
        if (found.endsWith(QLatin1Char('.')) || found.endsWith(QLatin1Char(')')) || foundLast.isSpace())
            --length;
        if (found.startsWith(QLatin1Char('(')) || first.isSpace()) {
            ++start;
            --length;
        }
        result.replace(start, length, replacement);
        searchFrom = start + replacement.size();
    }
    return result;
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

QList<std::shared_ptr<SQLiteTableTrigger>> SQLiteTableTrigger::triggersFromResultSet(SQLiteResultCursor& cursor)
{
    QList<std::shared_ptr<SQLiteTableTrigger>> triggers;
    while (cursor.next()) {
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
    return copy;
}

QString SQLiteTableTrigger::creationQuery() const
{
    return vtFormat("%@;", m_sql);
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
    // The rewrite starts after the trigger's own ON, so the trigger's name (which may
    // contain the table's name) is never rewritten.
    const QString headPattern =
        QStringLiteral(R"(CREATE\s+TRIGGER.*%1.*\s+on\s+)").arg(QRegularExpression::escape(m_name));
    const QRegularExpression head(headPattern, CaseInsensitive | QRegularExpression::DotMatchesEverythingOption);
    if (!head.isValid()) {
        spdlog::error("sqlite3::parseAutoIncrement - Unable to run regex string: {}. Error: {}",
                      headPattern.toStdString(), head.errorString().toStdString());
        return std::nullopt;
    }
    const QRegularExpressionMatch match = head.match(targetSQL);
    const qsizetype start = match.hasMatch() ? match.capturedEnd() - 1 : 0;
    return replaceTableReferences(targetSQL, oldTableName, newTableName, start);
}

QString SQLiteTableTrigger::displayName() const
{
    return vtFormat("Trigger: %@", m_name);
}

QString SQLiteTableTrigger::generateDrop() const
{
    return vtFormat("DROP TRIGGER IF EXISTS %@", SQLiteTable::escapeTableNamed(m_name));
}
