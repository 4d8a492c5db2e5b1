/*
 * Holds the clauses of a CREATE text that the table model has no place for and hands them back as
 * ready-made SQL fragments. Clauses and decorations are added first; the lookups then find them by
 * kind, columns and, for foreign keys, target and ordinal. Column edits change the same lists in
 * place, so later lookups answer for the edited table. Finding a column inside an expression
 * always goes through columnReferences, which works on lexemes, so renaming and removing agree on
 * what counts as a mention.
 */
#include "SQLiteTableClauses.h"

#include "SQLiteLexer.h"
#include "SQLiteTable.h"
#include "VTFormat.h"

#include <algorithm>

namespace {

// The places of the lexemes of `lexer` that name the column `name`: words and quoted
// names outside strings, neither called (a function) nor followed by a dot (a table),
// nor a collation's or a CAST's type.
QList<qsizetype> columnReferences(const SQLiteLexer& lexer, const QString& name)
{
    QList<qsizetype> found;
    for (qsizetype i = 0; i < lexer.size(); ++i) {
        const SQLiteLexer::Lexeme& lexeme = lexer.at(i);
        if (!SQLiteLexer::isName(lexeme) || !SQLiteLexer::sameText(lexer.nameOf(lexeme), name))
            continue;
        // In "a(b) + a.c + a" only the last a counts: the first is called and the second qualifies
        // c. The word after COLLATE or AS names a collation or a type, even when a column has the
        // same name.
        if (lexer.isSymbolAt(i + 1, '(') || lexer.isSymbolAt(i + 1, '.') || lexer.isKeywordAt(i - 1, {"COLLATE", "AS"}))
            continue;
        found << i;
    }
    return found;
}

} // namespace

bool SQLiteTableClauses::isEmpty() const
{
    // Dropped texts count too, so an edited copy that has lost its last constraint is still not
    // empty.
    return m_kept.isEmpty() && m_decorations.isEmpty() && m_options.isEmpty() && m_uncarried.isEmpty()
           && m_dropped.isEmpty();
}

void SQLiteTableClauses::addUncarried(const QString& clause)
{
    if (!m_uncarried.contains(clause))
        m_uncarried << clause;
}

QStringList SQLiteTableClauses::columnClauses(const QString& column, bool intermediate) const
{
    QStringList clauses;
    for (const Kept& kept : m_kept) {
        if (kept.column.isEmpty() || !SQLiteLexer::sameText(kept.column, column))
            continue;
        // Only CHECKs are held back; a generated column keeps its AS clause in the intermediate
        // table as well.
        if (intermediate && kept.kind == Kind::Check)
            continue;
        clauses << kept.text;
    }
    return clauses;
}

QStringList SQLiteTableClauses::tableClauses(bool intermediate) const
{
    QStringList clauses;
    if (intermediate)
        return clauses;
    for (const Kept& kept : m_kept) {
        if (kept.column.isEmpty())
            clauses << kept.text;
    }
    return clauses;
}

// The pointer leads into m_decorations and holds only until that list changes. An empty target
// matches a key to any target.
const SQLiteTableClauses::Decoration* SQLiteTableClauses::decoration(Kind kind, const QStringList& columns,
                                                                     const QString& target, int ordinal) const
{
    // Keys on the same columns are told apart by what they reference, and keys to the same
    // target by their order: one takes its own words or none, never another's.
    int seen = 0;
    for (const Decoration& decoration : m_decorations) {
        if (decoration.kind != kind || !SQLiteLexer::sameTexts(decoration.columns, columns)
            || (!target.isEmpty() && decoration.target != target))
            continue;
        // Only matches advance the count: with two keys on (a) to the same target, ordinal 1
        // passes over the first and returns the second; ordinal 2 finds nothing.
        if (seen++ == ordinal)
            return &decoration;
    }
    return nullptr;
}

QString SQLiteTableClauses::keyTarget(const QString& table, const QStringList& columns)
{
    QStringList folded;
    // Names are folded here because decoration() compares targets with a plain, case-sensitive
    // inequality.
    for (const QString& column : columns)
        folded << SQLiteLexer::foldedName(column);
    return SQLiteLexer::foldedName(table) + QLatin1Char('(') + folded.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString SQLiteTableClauses::keyActions(const QString& onDelete, const QString& onUpdate, const QString& match)
{
    QStringList actions;
    // Defaults add no words: CASCADE, NO ACTION and NONE give "ON DELETE CASCADE", and three
    // defaults give an empty text.
    if (!onDelete.isEmpty() && onDelete != QLatin1String("NO ACTION"))
        actions << QStringLiteral("ON DELETE ") + onDelete;
    if (!onUpdate.isEmpty() && onUpdate != QLatin1String("NO ACTION"))
        actions << QStringLiteral("ON UPDATE ") + onUpdate;
    if (!match.isEmpty() && match != QLatin1String("NONE"))
        actions << QStringLiteral("MATCH ") + match;
    return actions.join(QLatin1Char(' '));
}

QString SQLiteTableClauses::namePrefix(Kind kind, const QStringList& columns, const QString& target,
                                       int ordinal) const
{
    const Decoration* found = decoration(kind, columns, target, ordinal);
    // The blank is part of the result, so a caller can put the prefix straight before the
    // constraint, found or not.
    return found && !found->name.isEmpty() ? found->name + QLatin1Char(' ') : QString();
}

bool SQLiteTableClauses::isTableConstraint(Kind kind, const QStringList& columns) const
{
    return std::any_of(m_decorations.begin(), m_decorations.end(), [&](const Decoration& decoration) {
        return decoration.kind == kind && decoration.tableConstraint && SQLiteLexer::sameTexts(decoration.columns, columns);
    });
}

QString SQLiteTableClauses::suffix(Kind kind, const QStringList& columns, const QString& target, int ordinal) const
{
    const Decoration* found = decoration(kind, columns, target, ordinal);
    return found && !found->suffix.isEmpty() ? QLatin1Char(' ') + found->suffix : QString();
}

bool SQLiteTableClauses::namesColumn(const QString& text, const QString& name)
{
    return !columnReferences(SQLiteLexer(text), name).isEmpty();
}

QString SQLiteTableClauses::renamedInText(const QString& text, const QString& oldName, const QString& newName)
{
    const SQLiteLexer lexer(text);
    const QList<qsizetype> references = columnReferences(lexer, oldName);
    QString result = text;
    const QString replacement = SQLiteTable::escapeTableNamed(newName);
    // Replaced from last to first, because the lexeme offsets belong to the original text.
    // Renaming a to total in "a > 0 AND a < 9" changes offset 10 first, which leaves offset 0
    // valid.
    for (auto it = references.crbegin(); it != references.crend(); ++it) {
        const SQLiteLexer::Lexeme& lexeme = lexer.at(*it);
        result.replace(lexeme.start, lexeme.end - lexeme.start, replacement);
    }
    return result;
}

void SQLiteTableClauses::renameColumn(const QString& oldName, const QString& newName)
{
    // An exact comparison, so a change of letter case alone is still carried out.
    if (oldName == newName)
        return;
    for (Decoration& decoration : m_decorations) {
        for (QString& column : decoration.columns) {
            if (SQLiteLexer::sameText(column, oldName))
                column = newName;
        }
    }
    for (Kept& kept : m_kept) {
        if (!kept.column.isEmpty() && SQLiteLexer::sameText(kept.column, oldName))
            kept.column = newName;
        kept.text = renamedInText(kept.text, oldName, newName);
    }
}

void SQLiteTableClauses::removeColumn(const QString& name)
{
    // One removed column takes the whole decoration: without a, the name of a UNIQUE (a, b) goes
    // too.
    m_decorations.removeIf([&](const Decoration& decoration) {
        return std::any_of(decoration.columns.begin(), decoration.columns.end(),
                           [&](const QString& column) { return SQLiteLexer::sameText(column, name); });
    });
    QList<Kept> kept;
    for (const Kept& clause : std::as_const(m_kept)) {
        const bool onColumn = !clause.column.isEmpty() && SQLiteLexer::sameText(clause.column, name);
        // The removed column's own AS clause vanishes with it and is not listed as dropped.
        if (onColumn && clause.kind == Kind::Generated)
            continue;
        if (onColumn || namesColumn(clause.text, name)) {
            // Here the clause belongs to another column that computes from the removed one. It
            // stays in the list, and the uncarried entry makes a rebuild refuse the table.
            if (clause.kind == Kind::Generated) {
                addUncarried(vtFormat("the generated column %@, computed from the removed column %@", clause.column,
                                      name));
                kept << clause;
                continue;
            }
            m_dropped << clause.text;
            continue;
        }
        kept << clause;
    }
    m_kept = kept;
}
