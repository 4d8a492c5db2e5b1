/*
 * Walks the lexemes of a CREATE TABLE text once and collects what a rebuild from the table model
 * would otherwise lose, along with the UNIQUE constraints. Both public functions build a fresh
 * reader and run the same pass; one returns the clauses, the other the constraints gathered on the
 * way. The pass finds the outer parentheses, cuts their content at top-level commas, hands each
 * item to the column or the table constraint reader, and then reads the options after the closing
 * parenthesis. Positions are lexeme indexes, and each helper returns the index after what it
 * consumed. The first item that cannot be read is noted among the uncarried clauses and ends the
 * pass, keeping what was found before it.
 */
#include "SQLiteTableDefinitionParser.h"

#include "SQLiteLexer.h"
#include "VTFormat.h"

namespace {

using Kind = SQLiteTableClauses::Kind;

// Words that begin a column constraint.
const std::initializer_list<const char*> ColumnConstraintWords{
    "CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT", "COLLATE", "REFERENCES", "GENERATED", "AS"};
// Words that begin a table constraint.
const std::initializer_list<const char*> TableConstraintWords{"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"};

// One pass over one CREATE TABLE text.
class DefinitionReader
{
public:
    // A reader serves one pass: read() appends to the members without clearing them, so a second
    // call would list everything twice.
    explicit DefinitionReader(const QString& sql) : m_lexer(sql) {}

    // Empty until read() has run.
    [[nodiscard]] const QList<SQLiteTableDefinitionParser::UniqueConstraint>& uniqueConstraints() const
    {
        return m_unique;
    }

    SQLiteTableClauses read()
    {
        qsizetype i = 0;
        // The index moves on even when the word does not match, which is harmless here as the pass
        // ends at once.
        if (!m_lexer.isKeywordAt(i++, {"CREATE"}))
            return unreadable(0);
        if (m_lexer.isKeywordAt(i, {"TEMP", "TEMPORARY"}))
            ++i;
        if (m_lexer.isKeywordAt(i, {"VIRTUAL"}))
            return m_clauses;
        // `i` is already past the word that was tested, so the message takes the one before it.
        if (!m_lexer.isKeywordAt(i++, {"TABLE"}))
            return unreadable(i - 1);
        // IF NOT EXISTS, a schema name and the table's own name are passed over together, as
        // nothing here keeps them.
        while (i < m_lexer.size() && !m_lexer.isSymbolAt(i, '('))
            ++i;
        if (i >= m_lexer.size())
            return unreadable(i);
        // The lexeme before the returned index must really be a closing parenthesis; the test
        // below turns away a text whose parentheses do not balance.
        const qsizetype close = m_lexer.afterParentheses(i) - 1;
        if (close >= m_lexer.size() || !m_lexer.isSymbolAt(close, ')'))
            return unreadable(i);

        // For t(a DECIMAL(10,2), b) the comma between 10 and 2 is met at depth 1 and does not cut,
        // so the items are "a DECIMAL(10,2)" and "b". The outer closing parenthesis is kept out of
        // the depth count because it has to end the last item, which no comma follows.
        qsizetype start = i + 1;
        int depth = 0;
        for (qsizetype at = start; at <= close; ++at) {
            if (m_lexer.isSymbolAt(at, '('))
                ++depth;
            else if (m_lexer.isSymbolAt(at, ')') && at != close)
                --depth;
            else if ((depth == 0 && m_lexer.isSymbolAt(at, ',')) || at == close) {
                // Going on after an unread item could misjudge the rest, so neither the later
                // items nor the options are read.
                if (!readItem(start, at))
                    return m_clauses;
                start = at + 1;
            }
        }
        readOptions(close + 1);
        return m_clauses;
    }

private:
    // Returns the clauses so that read() can end with it in one statement; the other callers
    // ignore the result and return false. An index past the last lexeme gives the message without
    // its "near" part.
    SQLiteTableClauses unreadable(qsizetype at)
    {
        const QString near = at < m_lexer.size() ? vtFormat(" near \"%@\"", m_lexer.text(m_lexer.at(at)).toString())
                                                 : QString();
        m_clauses.addUncarried(vtFormat("a clause that cannot be read%@", near));
        return m_clauses;
    }

    // A decoration with nothing to add is not kept.
    void keepDecoration(const SQLiteTableClauses::Decoration& decoration)
    {
        // A foreign key's is kept even bare, so that keys to the same target are told
        // apart by their order, and a key over one column written as a table constraint,
        // so that it is written so again.
        if (!decoration.name.isEmpty() || !decoration.suffix.isEmpty()
            || decoration.kind == SQLiteTableClauses::Kind::ForeignKey
            || (decoration.tableConstraint && decoration.kind == SQLiteTableClauses::Kind::PrimaryKey
                && decoration.columns.size() == 1))
            m_clauses.addDecoration(decoration);
    }

    // Whether an item was read up to its end; what is left over cannot be read.
    bool readToEnd(qsizetype i, qsizetype end)
    {
        if (i == end)
            return true;
        // `i` can lie beyond `end`, since several branches step over two or three lexemes without
        // looking at the bound. The message then names the comma or parenthesis that ends the
        // item.
        unreadable(std::min(i, end));
        return false;
    }

    bool readItem(qsizetype start, qsizetype end)
    {
        // An empty item comes from two commas in a row, a comma before the closing parenthesis, or
        // empty parentheses.
        if (start >= end) {
            unreadable(start);
            return false;
        }
        if (m_lexer.isKeywordAt(start, TableConstraintWords))
            return readTableConstraint(start, end);
        return readColumn(start, end);
    }

    // ON CONFLICT after a constraint: the model writes the constraint without it.
    qsizetype conflictClause(qsizetype i)
    {
        // ON alone is not enough to go by, as it also begins ON DELETE and ON UPDATE. Without a
        // conflict clause `i` comes back unchanged, so callers can assign the result
        // unconditionally.
        if (!m_lexer.isKeywordAt(i, {"ON"}) || !m_lexer.isKeywordAt(i + 1, {"CONFLICT"}))
            return i;
        m_clauses.addUncarried(QStringLiteral("ON CONFLICT"));
        // Past ON, CONFLICT and the one word naming the action.
        return i + 3;
    }

    // A REFERENCES clause from `i`; `deferrable` gets its [NOT] DEFERRABLE words.
    qsizetype referencesClause(qsizetype i, qsizetype end, QString* deferrable, QString* target)
    {
        QStringList columns;
        const QString table = i + 1 < end ? m_lexer.nameOf(m_lexer.at(i + 1)) : QString();
        i += 2; // REFERENCES name
        // The column list is optional: REFERENCES t leaves `columns` empty, and the target is then
        // made from the table name alone.
        if (m_lexer.isSymbolAt(i, '(')) {
            const qsizetype after = m_lexer.afterParentheses(i);
            for (qsizetype at = i + 1; at < after - 1; ++at) {
                if (!m_lexer.isSymbolAt(at, ','))
                    columns << m_lexer.nameOf(m_lexer.at(at));
            }
            i = after;
        }
        *target = SQLiteTableClauses::keyTarget(table, columns);
        // The actions as SQLite keeps them: the last of each kind.
        QString onDelete;
        QString onUpdate;
        QString match;
        const qsizetype actionsStart = i;
        // ON DELETE and ON UPDATE may come in either order and be mixed with MATCH; the first
        // other word ends the loop.
        while (i < end) {
            if (m_lexer.isKeywordAt(i, {"ON"})) {
                const bool deleting = m_lexer.isKeywordAt(i + 1, {"DELETE"});
                const qsizetype action = i + 2;
                i += 2;
                // SET NULL, SET DEFAULT and NO ACTION have two words, CASCADE and RESTRICT one.
                // For ON DELETE SET NULL, `action` stays on SET while `i` ends after NULL, so the
                // source between them is "SET NULL".
                if (m_lexer.isKeywordAt(i, {"SET", "NO"}))
                    ++i;
                ++i;
                (deleting ? onDelete : onUpdate) = m_lexer.source(action, i - 1).simplified().toUpper();
            } else if (m_lexer.isKeywordAt(i, {"MATCH"})) {
                match = m_lexer.nameOf(m_lexer.at(i + 1)).toUpper();
                i += 2;
            } else {
                break;
            }
        }
        // The actions become part of the target, so two keys to the same columns with different
        // effective actions have different targets.
        const QString effective = SQLiteTableClauses::keyActions(onDelete, onUpdate, match);
        *target += QLatin1Char('|') + effective;
        const QString written = i > actionsStart ? m_lexer.source(actionsStart, i - 1) : QString();
        const qsizetype first = i;
        // NOT is taken only with DEFERRABLE behind it. In "a INT REFERENCES t NOT NULL" it belongs
        // to the next constraint and must be left for readColumn.
        if (m_lexer.isKeywordAt(i, {"NOT"}) && m_lexer.isKeywordAt(i + 1, {"DEFERRABLE"}))
            ++i;
        if (m_lexer.isKeywordAt(i, {"DEFERRABLE"})) {
            ++i;
            // INITIALLY and the word after it, DEFERRED or IMMEDIATE.
            if (m_lexer.isKeywordAt(i, {"INITIALLY"}))
                i += 2;
            *deferrable = m_lexer.source(first, i - 1);
        }
        // The actions as written go along, between unit separators before the words after
        // the key (SQLiteTableStatements writes them while they mean what the model holds):
        // an action written twice is the user's text.
        if (!written.isEmpty() && written.simplified().toUpper() != effective)
            *deferrable = QChar(0x1F) + effective + QChar(0x1F) + written + QChar(0x1F) + *deferrable;
        return i;
    }

    bool readColumn(qsizetype start, qsizetype end)
    {
        // A string is let through as a column name, since SQLite accepts a name in single quotes
        // there.
        const SQLiteLexer::Lexeme& nameLexeme = m_lexer.at(start);
        if (nameLexeme.kind == SQLiteLexer::Lexeme::Kind::Symbol || nameLexeme.kind == SQLiteLexer::Lexeme::Kind::Number) {
            unreadable(start);
            return false;
        }
        const QString column = m_lexer.nameOf(nameLexeme);
        qsizetype i = start + 1;
        // Everything up to the first constraint word is the type, which is not kept here.
        // Parentheses are jumped in one step, so nothing inside them is taken for a constraint.
        while (i < end && !m_lexer.isKeywordAt(i, ColumnConstraintWords))
            i = m_lexer.isSymbolAt(i, '(') ? m_lexer.afterParentheses(i) : i + 1;
        while (i < end) {
            // Marks the start before any CONSTRAINT name, so the text kept for a CHECK or an AS
            // clause includes that name.
            const qsizetype first = i;
            QString name;
            if (m_lexer.isKeywordAt(i, {"CONSTRAINT"})) {
                // Holds the word CONSTRAINT and the name after it, as written, not the name alone.
                name = m_lexer.source(i, i + 1);
                i += 2;
            }
            // PRIMARY KEY is only the starting kind. A branch for another constraint must either
            // set its own kind or `continue`, or keepDecoration would get it as a primary key.
            SQLiteTableClauses::Decoration decoration{Kind::PrimaryKey, {column}, name, QString()};
            if (m_lexer.isKeywordAt(i, {"PRIMARY"}) && m_lexer.isKeywordAt(i + 1, {"KEY"})) {
                i += 2;
                if (m_lexer.isKeywordAt(i, {"ASC", "DESC"}))
                    decoration.suffix = m_lexer.text(m_lexer.at(i++)).toString();
                i = conflictClause(i);
                // AUTOINCREMENT is stepped over without a record; left in place, it would stop the
                // loop as an unknown word.
                if (m_lexer.isKeywordAt(i, {"AUTOINCREMENT"}))
                    ++i;
            } else if (m_lexer.isKeywordAt(i, {"NOT"}) && m_lexer.isKeywordAt(i + 1, {"NULL"})) {
                decoration.kind = Kind::NotNull;
                i = conflictClause(i + 2);
            } else if (m_lexer.isKeywordAt(i, {"NULL"})) {
                // A bare NULL leaves no trace, not even its CONSTRAINT name; only a conflict
                // clause after it is reported.
                i = conflictClause(i + 1);
                continue;
            } else if (m_lexer.isKeywordAt(i, {"UNIQUE"})) {
                decoration.kind = Kind::Unique;
                // Recorded apart from the decoration, because keepDecoration drops an unnamed
                // UNIQUE, which uniqueConstraints() still has to list.
                m_unique << SQLiteTableDefinitionParser::UniqueConstraint{true, {{column, std::nullopt}}};
                i = conflictClause(i + 1);
            } else if (m_lexer.isKeywordAt(i, {"CHECK"}) && m_lexer.isSymbolAt(i + 1, '(')) {
                i = m_lexer.afterParentheses(i + 1);
                m_clauses.addKept({column, Kind::Check, m_lexer.source(first, i - 1)});
                continue;
            } else if (m_lexer.isKeywordAt(i, {"DEFAULT"})) {
                decoration.kind = Kind::Default;
                // A literal, a signed number or an expression in parentheses: everything
                // up to the next constraint.
                i = m_lexer.isSymbolAt(i + 1, '(') ? m_lexer.afterParentheses(i + 1) : i + 2;
                // The step above has already passed the first lexeme of the value, so the NULL of
                // DEFAULT NULL is not read as a constraint of its own. Where a sign is a separate
                // lexeme, as in DEFAULT -1, this loop passes the number after it.
                while (i < end && !m_lexer.isKeywordAt(i, ColumnConstraintWords))
                    i = m_lexer.isSymbolAt(i, '(') ? m_lexer.afterParentheses(i) : i + 1;
            } else if (m_lexer.isKeywordAt(i, {"COLLATE"})) {
                decoration.kind = Kind::Collate;
                i += 2;
            } else if (m_lexer.isKeywordAt(i, {"REFERENCES"})) {
                decoration.kind = Kind::ForeignKey;
                i = referencesClause(i, end, &decoration.suffix, &decoration.target);
            } else if (m_lexer.isKeywordAt(i, {"GENERATED", "AS"})) {
                if (m_lexer.isKeywordAt(i, {"GENERATED"})) {
                    // Leaving the loop here keeps `i` short of the item's end, which makes
                    // readToEnd report the clause.
                    if (!m_lexer.isKeywordAt(i + 1, {"ALWAYS"}))
                        break;
                    i += 2;
                }
                if (!m_lexer.isKeywordAt(i, {"AS"}) || !m_lexer.isSymbolAt(i + 1, '('))
                    break;
                i = m_lexer.afterParentheses(i + 1);
                // The storage word is optional and becomes part of the kept text.
                if (m_lexer.isKeywordAt(i, {"STORED", "VIRTUAL"}))
                    ++i;
                m_clauses.addKept({column, Kind::Generated, m_lexer.source(first, i - 1)});
                continue;
            } else {
                break;
            }
            keepDecoration(decoration);
        }
        return readToEnd(i, end);
    }

    // The columns of a PRIMARY KEY or UNIQUE clause whose parenthesis opens at `open`;
    // `sorted` tells whether one has a sort order, `orders` receives each one's. An item
    // that is no plain column (an expression, a COLLATE) cannot be kept.
    QStringList keyColumns(qsizetype open, qsizetype close, bool* sorted,
                           QList<std::optional<QString>>* orders)
    {
        // `columns` and `orders` grow in step, one entry each per column, so the caller can pair
        // them by position. For (a DESC, b) they are a, b and DESC, none.
        QStringList columns;
        *sorted = false;
        qsizetype i = open + 1;
        while (i < close) {
            // Literals and opening parentheses stop the reading here; the columns found so far are
            // still returned.
            if (!SQLiteLexer::isName(m_lexer.at(i)) && m_lexer.at(i).kind != SQLiteLexer::Lexeme::Kind::String) {
                m_clauses.addUncarried(QStringLiteral("an expression in a key clause"));
                return columns;
            }
            columns << m_lexer.nameOf(m_lexer.at(i++));
            if (m_lexer.isKeywordAt(i, {"COLLATE"})) {
                m_clauses.addUncarried(QStringLiteral("COLLATE in a key clause"));
                // Unlike an expression, a COLLATE does not stop the reading: the column stays in
                // the list and its sort order is still read.
                i += 2;
            }
            std::optional<QString> order;
            if (m_lexer.isKeywordAt(i, {"ASC", "DESC"})) {
                *sorted = true;
                order = m_lexer.text(m_lexer.at(i)).toString().toUpper();
                ++i;
            }
            *orders << order;
            // The last column needs no comma, so the bound is tested first. For lower(a) the name
            // "lower" is already in the list when the parenthesis after it fails this test.
            if (i < close && !m_lexer.isSymbolAt(i++, ',')) {
                m_clauses.addUncarried(QStringLiteral("an expression in a key clause"));
                return columns;
            }
        }
        return columns;
    }

    bool readTableConstraint(qsizetype start, qsizetype end)
    {
        qsizetype i = start;
        QString name;
        if (m_lexer.isKeywordAt(i, {"CONSTRAINT"})) {
            name = m_lexer.source(i, i + 1);
            i += 2;
        }
        SQLiteTableClauses::Decoration decoration{Kind::PrimaryKey, {}, name, QString()};
        decoration.tableConstraint = true;
        if (m_lexer.isKeywordAt(i, {"CHECK"}) && m_lexer.isSymbolAt(i + 1, '(')) {
            i = m_lexer.afterParentheses(i + 1);
            // Taken from `start`, so a CONSTRAINT name stays in front of the CHECK.
            m_clauses.addKept({QString(), Kind::Check, m_lexer.source(start, i - 1)});
        } else if ((m_lexer.isKeywordAt(i, {"PRIMARY"}) && m_lexer.isKeywordAt(i + 1, {"KEY"})
                    && m_lexer.isSymbolAt(i + 2, '('))
                   || (m_lexer.isKeywordAt(i, {"UNIQUE"}) && m_lexer.isSymbolAt(i + 1, '('))) {
            const bool primary = m_lexer.isKeywordAt(i, {"PRIMARY"});
            const qsizetype open = primary ? i + 2 : i + 1;
            const qsizetype after = m_lexer.afterParentheses(open);
            bool sorted = false;
            QList<std::optional<QString>> orders;
            decoration.kind = primary ? Kind::PrimaryKey : Kind::Unique;
            decoration.columns = keyColumns(open, after - 1, &sorted, &orders);
            if (!primary) {
                SQLiteTableDefinitionParser::UniqueConstraint unique;
                // `onColumn` keeps its default of false, which marks the constraint as one of the
                // table.
                for (qsizetype at = 0; at < decoration.columns.size(); ++at)
                    unique.columns << qMakePair(decoration.columns.at(at), orders.value(at));
                m_unique << unique;
            }
            // A sort order in the key clause is the storage order of the key and makes
            // an INTEGER key no alias of the rowid: the model has no place for it.
            if (primary && sorted)
                m_clauses.addUncarried(QStringLiteral("a sort order in the PRIMARY KEY clause"));
            // `after` is the index behind the closing parenthesis, so reading resumes there even
            // when keyColumns stopped early.
            i = conflictClause(after);
            keepDecoration(decoration);
        } else if (m_lexer.isKeywordAt(i, {"FOREIGN"}) && m_lexer.isKeywordAt(i + 1, {"KEY"})
                   && m_lexer.isSymbolAt(i + 2, '(')) {
            const qsizetype after = m_lexer.afterParentheses(i + 2);
            for (qsizetype at = i + 3; at < after - 1; ++at) {
                if (!m_lexer.isSymbolAt(at, ','))
                    decoration.columns << m_lexer.nameOf(m_lexer.at(at));
            }
            decoration.kind = Kind::ForeignKey;
            decoration.tableConstraint = true;
            // A FOREIGN KEY column list means nothing without its target, so the key is not kept
            // and the pass ends.
            if (!m_lexer.isKeywordAt(after, {"REFERENCES"})) {
                unreadable(after);
                return false;
            }
            i = referencesClause(after, end, &decoration.suffix, &decoration.target);
            keepDecoration(decoration);
        }
        // When no branch above knows the constraint, `i` has not moved past its first word, and
        // this reports it.
        return readToEnd(i, end);
    }

    void readOptions(qsizetype i)
    {
        while (i < m_lexer.size()) {
            // Separators are skipped wherever they stand; their placement is not checked.
            if (m_lexer.isSymbolAt(i, ',') || m_lexer.isSymbolAt(i, ';')) {
                ++i;
            } else if (m_lexer.isKeywordAt(i, {"WITHOUT"}) && m_lexer.isKeywordAt(i + 1, {"ROWID"})) {
                // WITHOUT ROWID is recognised so that it does not count as unreadable, but nothing
                // is added to the clauses for it.
                i += 2;
            } else if (m_lexer.isKeywordAt(i, {"STRICT"})) {
                m_clauses.addOption(QStringLiteral("STRICT"));
                ++i;
            } else {
                // Only the first unknown word is reported, and options after it are not read.
                unreadable(i);
                return;
            }
        }
    }

    // The lexemes stay the same during the pass; the two members after it fill up as items are
    // read, and keep their content when the pass stops early.
    SQLiteLexer m_lexer;
    SQLiteTableClauses m_clauses;
    QList<SQLiteTableDefinitionParser::UniqueConstraint> m_unique;
};

} // namespace

SQLiteTableClauses SQLiteTableDefinitionParser::clausesOfCreateStatement(const QString& sql)
{
    // A blank text gives empty clauses. Passed to the reader it would fail at the missing CREATE
    // and be reported as a clause that cannot be read.
    if (sql.trimmed().isEmpty())
        return {};
    return DefinitionReader(sql).read();
}

QList<SQLiteTableDefinitionParser::UniqueConstraint> SQLiteTableDefinitionParser::uniqueConstraints(const QString& sql)
{
    if (sql.trimmed().isEmpty())
        return {};
    // The clauses are not needed here, but the pass has to run because it is what fills the list
    // of constraints.
    DefinitionReader reader(sql);
    (void)reader.read();
    return reader.uniqueConstraints();
}
