/*
 * Takes a CREATE TABLE text apart, edits it and reads its constraints. The constructor splits it
 * into a head, the items between the outer parentheses (columns and table constraints) and a tail,
 * and parseItem() marks each item's clauses as token ranges; text() joins it all again. An edit
 * cuts or extends the text of an item and parses it anew, since ranges hold only for the text they
 * were read from. Edits return an empty string when done and otherwise the reason for refusing.
 * checks(), foreignKeys() and generated() read the same ranges into sorted lists for comparison.
 */
#include "SchemaEditTableText.h"

#include <algorithm>

namespace SchemaEditOracle {

using Text = SchemaEditSqlText;

// CREATE TABLE t(a INT, CHECK (a > 0)) STRICT gives the head "CREATE TABLE t(", the items "a INT"
// and "CHECK (a > 0)" and the tail ") STRICT". A text without a closed group, such as CREATE TABLE
// t AS SELECT 1, leaves the object without items.
SchemaEditTableText::SchemaEditTableText(const QString& createSql)
{
    const QList<SqlToken> t = Text::tokens(createSql);
    int open = -1;
    for (int i = 0; i < t.size(); ++i)
        if (t[i].isPunct("(")) {
            open = i;
            break;
        }
    if (open < 2 || !t[0].is("CREATE"))
        return;
    const int close = Text::closingParen(t, open);
    if (close >= t.size())
        return;
    // The head keeps the opening parenthesis and the tail the closing one, so text() puts only the
    // items between them, and rename() finds the name as the last token but one of the head.
    m_head = createSql.left(t[open].end);
    m_tail = createSql.mid(t[close].begin);
    int start = t[open].end;
    int depth = 0;
    for (int i = open + 1; i <= close; ++i) {
        // Depth counts from inside the outer group, so the comma of DECIMAL(10, 2) is at depth 1
        // and splits nothing. The outer closing parenthesis is not counted; it ends the last item.
        if (t[i].isPunct("("))
            ++depth;
        else if (t[i].isPunct(")") && i != close)
            --depth;
        if ((depth == 0 && t[i].isPunct(",")) || i == close) {
            m_items.append(parseItem(createSql.mid(start, t[i].begin - start).trimmed()));
            start = t[i].end;
        }
    }
    // SQLite wants the columns before the table constraints, so a first item that is no column
    // means the text was not understood.
    m_valid = !m_items.isEmpty() && m_items.first().isColumn;
}

QString SchemaEditTableText::text() const
{
    QStringList items;
    for (const Item& item : m_items)
        items << item.text;
    return m_head + items.join(QLatin1String(", ")) + m_tail;
}

int SchemaEditTableText::skipForeignKeyTail(const QList<SqlToken>& t, int i)
{
    // `i` stands at REFERENCES on entry; the result is the first token after the whole clause.
    i += 2; // REFERENCES name
    if (i < t.size() && t[i].isPunct("("))
        i = Text::closingParen(t, i) + 1;
    // ON DELETE SET NULL and NO ACTION take four tokens, ON UPDATE CASCADE three. A NOT belongs to
    // the tail only before DEFERRABLE: in REFERENCES p NOT NULL it begins the column's next
    // clause.
    while (i < t.size()) {
        if (t[i].is("ON")) {
            i += 2;
            i += (i < t.size() && (t[i].is("SET") || t[i].is("NO"))) ? 2 : 1;
        } else if (t[i].is("MATCH")) {
            i += 2;
        } else if (t[i].is("DEFERRABLE") || (t[i].is("NOT") && i + 1 < t.size() && t[i + 1].is("DEFERRABLE"))) {
            i += t[i].is("NOT") ? 2 : 1;
            if (i < t.size() && t[i].is("INITIALLY"))
                i += 2;
        } else {
            break;
        }
    }
    // A text that breaks off in the middle of a clause can push the index past the end.
    return std::min(i, int(t.size()));
}

// A clause covers the tokens from first up to but not including last, and keyword is the token
// that names its kind. For a column the first clause is its TYPE, present even when empty;
// retype() relies on that.
SchemaEditTableText::Item SchemaEditTableText::parseItem(const QString& text)
{
    Item item;
    item.text = text;
    item.tokens = Text::tokens(text);
    const QList<SqlToken>& t = item.tokens;
    const int n = int(t.size());
    if (n == 0)
        return item;
    // Returns the index after ON CONFLICT and its action, or the index unchanged where there is
    // none.
    auto conflictClause = [&](int i) { return (i + 2 < n && t[i].is("ON") && t[i + 1].is("CONFLICT")) ? i + 3 : i; };
    static const char* const starts[] = {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT",
                                         "COLLATE", "REFERENCES", "GENERATED", "AS", "FOREIGN"};
    auto startsClause = [&](const SqlToken& tok) {
        return std::any_of(std::begin(starts), std::end(starts), [&](const char* k) { return tok.is(k); });
    };
    int i = 0;
    // Only bare words match, so a column named "check" in quotes is still read as a column.
    if (t[0].is("CONSTRAINT") || t[0].is("PRIMARY") || t[0].is("UNIQUE") || t[0].is("CHECK") || t[0].is("FOREIGN")) {
        item.isColumn = false;
        Clause c;
        // After CONSTRAINT and a name the keyword is the third token. A table constraint is kept
        // as a single clause reaching to its end.
        c.keyword = t[0].is("CONSTRAINT") ? 2 : 0;
        c.kind = c.keyword < n ? t[c.keyword].value.toUpper() : QStringLiteral("?");
        c.last = n;
        item.clauses << c;
        return item;
    }
    item.column = t[0].value;
    Clause type{QStringLiteral("TYPE"), 1, 1, 1};
    // Takes words up to the next clause and steps over groups whole. In price DECIMAL(10, 2) NOT
    // NULL the type covers tokens 1 to 6 and the NOT clause begins at 7; with no type the range
    // stays empty at 1.
    for (i = 1; i < n && !startsClause(t[i]);)
        i = t[i].isPunct("(") ? Text::closingParen(t, i) + 1 : i + 1;
    type.last = std::min(i, n);
    item.clauses << type;
    while (i < n) {
        Clause c;
        // The clause begins at CONSTRAINT if there is one, so that cutting the clause takes its
        // name along.
        c.first = i;
        if (t[i].is("CONSTRAINT"))
            i += 2;
        // Clamped so that a text ending after CONSTRAINT still has a token to look at. Every
        // branch below moves `i` on by at least one, which ends the loop.
        c.keyword = std::min(i, n - 1);
        const SqlToken& k = t[c.keyword];
        c.kind = k.value.toUpper();
        if (k.is("PRIMARY")) {
            i += 2;
            if (i < n && (t[i].is("ASC") || t[i].is("DESC")))
                ++i;
            i = conflictClause(i);
            if (i < n && t[i].is("AUTOINCREMENT"))
                ++i;
        } else if (k.is("NOT")) {
            i = conflictClause(i + 2);
        } else if (k.is("NULL") || k.is("UNIQUE")) {
            i = conflictClause(i + 1);
        } else if (k.is("CHECK")) {
            i = Text::closingParen(t, i + 1) + 1;
        } else if (k.is("DEFAULT")) {
            ++i;
            // A default is a group in parentheses, a signed number of two tokens (-1) or a single
            // token.
            if (i < n && t[i].isPunct("("))
                i = Text::closingParen(t, i) + 1;
            else
                i += (i < n && (t[i].isPunct("-") || t[i].isPunct("+"))) ? 2 : 1;
        } else if (k.is("COLLATE")) {
            i += 2;
        } else if (k.is("REFERENCES")) {
            i = skipForeignKeyTail(t, i);
        } else if (k.is("GENERATED") || k.is("AS")) {
            // GENERATED ALWAYS is stepped over so that keyword points at AS in both spellings;
            // generated() starts its text there, which makes them compare equal.
            if (k.is("GENERATED")) {
                i += 2;
                c.keyword = std::min(i, n - 1);
            }
            c.kind = QStringLiteral("AS");
            ++i;
            if (i < n && t[i].isPunct("("))
                i = Text::closingParen(t, i) + 1;
            if (i < n && (t[i].is("STORED") || t[i].is("VIRTUAL")))
                ++i;
        } else {
            // An unknown word becomes a clause of one token, so what follows it is still read.
            c.kind = QStringLiteral("?");
            ++i;
        }
        c.last = std::min(i, n);
        item.clauses << c;
    }
    return item;
}

QString SchemaEditTableText::span(const Item& item, int first, int last)
{
    if (first >= last)
        return {};
    // The original text between the tokens, spacing included.
    return item.text.mid(item.tokens[first].begin, item.tokens[last - 1].end - item.tokens[first].begin);
}

QString SchemaEditTableText::cut(const Item& item, int first, int last)
{
    if (first >= last)
        return item.text;
    // Cutting DEFAULT 1 out of a INT DEFAULT 1 NOT NULL leaves a INT NOT NULL. The item's tokens
    // still describe the old text, so the caller has to parse the result.
    const QString before = item.text.left(item.tokens[first].begin).trimmed();
    const QString after = item.text.mid(item.tokens[last - 1].end).trimmed();
    return (before + u' ' + after).trimmed();
}

QStringList SchemaEditTableText::columnNames() const
{
    QStringList out;
    for (const Item& item : m_items)
        if (item.isColumn)
            out << item.column;
    return out;
}

// The index counts columns alone, which is how move() uses it.
int SchemaEditTableText::columnIndex(const QString& name) const
{
    const QStringList names = columnNames();
    for (int i = 0; i < names.size(); ++i)
        if (Text::sameName(names[i], name))
            return i;
    return -1;
}

// The pointer leads into m_items and holds only until that list is changed.
SchemaEditTableText::Item* SchemaEditTableText::column(const QString& name)
{
    for (Item& item : m_items)
        if (item.isColumn && Text::sameName(item.column, name))
            return &item;
    return nullptr;
}

const SchemaEditTableText::Item* SchemaEditTableText::column(const QString& name) const
{
    return const_cast<SchemaEditTableText*>(this)->column(name);
}

QString SchemaEditTableText::rename(const QString& newName)
{
    const QList<SqlToken> t = Text::tokens(m_head);
    if (t.size() < 2)
        return QStringLiteral("no table name");
    // The head ends with the name and the "(", so a schema before the name stays. The items are
    // not touched: a foreign key from the table to itself keeps the old name.
    const SqlToken& name = t[t.size() - 2];
    m_head = m_head.left(name.begin) + Text::quoted(newName) + m_head.mid(name.end);
    return {};
}

QString SchemaEditTableText::retype(const QString& columnName, const QString& type)
{
    Item* item = column(columnName);
    if (!item)
        return "no column " + columnName;
    const Clause& c = item->clauses.first();
    // With no type the range is empty and both ends fall right after the column's name, so the new
    // type is inserted there. Turning a INT NOT NULL into TEXT keeps "a" and "NOT NULL" and puts
    // TEXT between; an empty type removes the old one.
    const int at = c.first < c.last ? item->tokens[c.first].begin : item->tokens[0].end;
    const int end = c.first < c.last ? item->tokens[c.last - 1].end : at;
    QString text = item->text.left(at).trimmed();
    if (!type.isEmpty())
        text += u' ' + type;
    const QString rest = item->text.mid(end).trimmed();
    if (!rest.isEmpty())
        text += u' ' + rest;
    *item = parseItem(text);
    return {};
}

QString SchemaEditTableText::setDefault(const QString& columnName, const QString& defaultText)
{
    Item* item = column(columnName);
    if (!item)
        return "no column " + columnName;
    // Runs from the back because each cut replaces the item's clauses: those before k keep their
    // indexes, those after it do not.
    for (int k = int(item->clauses.size()) - 1; k >= 0; --k)
        if (item->clauses[k].kind == QLatin1String("DEFAULT"))
            *item = parseItem(cut(*item, item->clauses[k].first, item->clauses[k].last));
    // SQLite takes column constraints in any order, so the new one can go at the end. An empty
    // text means no default at all.
    if (!defaultText.isEmpty())
        *item = parseItem(item->text + " DEFAULT " + defaultText);
    return {};
}

QString SchemaEditTableText::setNotNull(const QString& columnName, bool notNull)
{
    Item* item = column(columnName);
    if (!item)
        return "no column " + columnName;
    bool has = false;
    for (int k = int(item->clauses.size()) - 1; k >= 0; --k)
        if (item->clauses[k].kind == QLatin1String("NOT")) {
            has = true;
            if (!notNull)
                *item = parseItem(cut(*item, item->clauses[k].first, item->clauses[k].last));
        }
    // An existing NOT NULL is left as written, with its name and conflict clause, and is not added
    // twice.
    if (notNull && !has)
        *item = parseItem(item->text + " NOT NULL");
    return {};
}

QString SchemaEditTableText::move(const QString& columnName, int position)
{
    QList<Item> columns, constraints;
    for (const Item& item : m_items)
        (item.isColumn ? columns : constraints) << item;
    const int from = columnIndex(columnName);
    if (from < 0)
        return "no column " + columnName;
    // The position counts columns only and is the one the column has afterwards: moving a to 2 in
    // a, b, c gives b, c, a.
    if (position < 0 || position >= columns.size())
        return QStringLiteral("no such position");
    columns.move(from, position);
    // The constraints go back behind the columns, where SQLite requires them.
    m_items = columns + constraints;
    return {};
}

QString SchemaEditTableText::addColumn(const QString& definition)
{
    int at = 0;
    // Finds the place after the last column, ahead of any table constraint.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].isColumn)
            at = i + 1;
    const Item item = parseItem(definition);
    if (column(item.column))
        return "duplicate column name: " + item.column;
    m_items.insert(at, item);
    return {};
}

// Without a list in droppedConstraints the column goes only if no other part of the table depends
// on it. With one, the constraints that can be given up are removed and listed there in normal
// form. m_items is replaced only at the end, so a refusal leaves the table unchanged, though the
// list may already hold entries.
QString SchemaEditTableText::dropColumn(const QString& columnName, QStringList* droppedConstraints)
{
    if (!column(columnName))
        return "no column " + columnName;
    if (columnNames().size() == 1)
        return QStringLiteral("the table's only column");
    const QString ownName = [&] {
        const QList<SqlToken> t = Text::tokens(m_head);
        return t.size() >= 2 ? t[t.size() - 2].value : QString();
    }();
    // Whether a REFERENCES tail at `from` points at this very table's `columnName`.
    auto selfReference = [&](const Item& item, int from, int last) {
        // The token after REFERENCES is the parent and the column is searched behind it. A key
        // written without parent columns names none and does not count.
        return from + 1 < last && Text::sameName(item.tokens[from + 1].value, ownName)
            && Text::mentions(item.tokens, from + 2, last, columnName);
    };
    auto giveUp = [&](const QString& text) {
        // False makes the caller refuse the edit.
        if (!droppedConstraints)
            return false;
        droppedConstraints->append(Text::normalized(text));
        return true;
    };
    // Whether the table constraint's column list, the group after its keyword, holds the
    // column alone.
    auto overItAlone = [&](const Item& item) {
        const QList<SqlToken>& t = item.tokens;
        int open = item.clauses.first().keyword;
        while (open < t.size() && !t[open].isPunct("("))
            ++open;
        const int close = Text::closingParen(t, open);
        if (close >= t.size())
            return false;
        // A comma at depth 0 means more than one entry: UNIQUE (a) is over a alone, UNIQUE (a, b)
        // is not.
        for (int i = open + 1, depth = 0; i < close; ++i) {
            depth += t[i].isPunct("(") ? 1 : t[i].isPunct(")") ? -1 : 0;
            if (depth == 0 && t[i].isPunct(","))
                return false;
        }
        return Text::mentions(t, open + 1, close, columnName);
    };
    QList<Item> kept;
    for (const Item& original : m_items) {
        Item item = original;
        const QList<SqlToken>& t = item.tokens;
        if (item.isColumn && Text::sameName(item.column, columnName)) {
            // Its own CHECK and foreign key go with it, as with SQLite's DROP COLUMN; its own
            // PRIMARY KEY or UNIQUE, which SQLite's DROP COLUMN refuses, only when giving up.
            for (const Clause& c : item.clauses)
                if ((c.kind == QLatin1String("PRIMARY") || c.kind == QLatin1String("UNIQUE"))
                    && !giveUp("column " + Text::quoted(item.column) + u' ' + span(item, c.first, c.last)))
                    return "its " + c.kind + " constraint goes with it";
            continue;
        }
        if (!item.isColumn) {
            const Clause& c = item.clauses.first();
            if (!Text::mentions(t, 0, int(t.size()), columnName))
                kept << item;
            else if (c.kind == QLatin1String("CHECK") && giveUp(item.text))
                continue;
            else if ((c.kind == QLatin1String("PRIMARY") || c.kind == QLatin1String("UNIQUE")) && overItAlone(item)
                     && giveUp(item.text))
                continue;
            else if (c.kind == QLatin1String("FOREIGN")) {
                // The column matters before REFERENCES, where the key's own columns stand, or
                // behind it when the parent is this table. Dropping a leaves FOREIGN KEY (x)
                // REFERENCES p(a) alone, because that a is p's.
                int refs = 0;
                while (refs < t.size() && !t[refs].is("REFERENCES"))
                    ++refs;
                if (Text::mentions(t, 0, refs, columnName) || selfReference(item, refs, int(t.size())))
                    return "a FOREIGN KEY constraint names it: " + item.text;
                kept << item;
            } else {
                // Reached by a PRIMARY KEY or UNIQUE over several columns even when constraints
                // may be given up, since without the column it would mean something else.
                return "a table constraint names it: " + item.text;
            }
            continue;
        }
        for (int k = int(item.clauses.size()) - 1; k >= 0; --k) {
            // Copied, not referenced, because cutting a CHECK below replaces the item and its
            // clauses. `t` refers to the item's token list and so follows the new text; going
            // backwards keeps the remaining indexes right.
            const Clause c = item.clauses[k];
            if (c.kind == QLatin1String("REFERENCES") && selfReference(item, c.keyword, c.last))
                return "the foreign key of column " + item.column + " names it";
            if (c.kind == QLatin1String("AS") && Text::mentions(t, c.keyword, c.last, columnName))
                return "generated column " + item.column + " is computed from it";
            // The search starts at the keyword, so a constraint whose own name equals the column's
            // is not taken for a use of it.
            if (c.kind == QLatin1String("CHECK") && Text::mentions(t, c.keyword, c.last, columnName)) {
                if (!giveUp(span(item, c.first, c.last)))
                    return "the CHECK of column " + item.column + " names it";
                item = parseItem(cut(item, c.first, c.last));
            }
        }
        kept << item;
    }
    m_items = kept;
    return {};
}

QString SchemaEditTableText::columnDefinition(const Edit& edit)
{
    // The name always gets double quotes; the type and the default go in as the edit gives them,
    // so they have to be valid SQL already.
    QString definition = Text::quoted(edit.newName);
    if (!edit.type.isEmpty())
        definition += u' ' + edit.type;
    if (!edit.defaultText.isEmpty())
        definition += " DEFAULT " + edit.defaultText;
    return definition;
}

QString SchemaEditTableText::apply(const Edit& edit, QStringList* droppedConstraints)
{
    switch (edit.kind) {
    case Edit::Kind::Retype:
        return retype(edit.column, edit.type);
    case Edit::Kind::SetDefault:
        return setDefault(edit.column, edit.defaultText);
    case Edit::Kind::SetNotNull:
        return setNotNull(edit.column, edit.flag);
    case Edit::Kind::MoveColumn:
        return move(edit.column, edit.position);
    case Edit::Kind::AddColumn:
        return addColumn(columnDefinition(edit));
    case Edit::Kind::DropColumn:
        return dropColumn(edit.column, droppedConstraints);
    // A rename must also reach indexes, views, triggers and other tables, whose texts this class
    // does not hold.
    case Edit::Kind::RenameTable:
    case Edit::Kind::RenameColumn:
        break;
    }
    return QStringLiteral("renames are SQLite's own ALTER TABLE");
}

QStringList SchemaEditTableText::checks() const
{
    QStringList out;
    // CHECKs of columns and of the table go into one list without their place, so a CHECK moved
    // from a column to the end of the table compares equal.
    for (const Item& item : m_items)
        for (const Clause& c : item.clauses)
            if (c.kind == QLatin1String("CHECK"))
                out << Text::normalized(span(item, c.first, c.last));
    out.sort();
    return out;
}

// The REFERENCES clause from token `refs` to `last` as SQLite reads it: the parent and its
// columns; the ON DELETE and ON UPDATE actions that hold (the last one written of each, as
// SQLite's parser keeps it; NO ACTION, which holds anyway, left out); and DEFERRABLE INITIALLY
// DEFERRED where the key is deferred (any other deferrability clause leaves it immediate).
// ON INSERT and MATCH, which SQLite parses and ignores, are left out.
QString SchemaEditTableText::referenceAsRead(const Item& item, int refs, int last)
{
    const QList<SqlToken>& t = item.tokens;
    last = std::min(last, int(t.size()));
    int i = refs + 2; // REFERENCES name
    if (i < last && t[i].isPunct("("))
        i = Text::closingParen(t, i) + 1;
    i = std::min(i, last);
    // The parent and its columns go in first; the actions are added after the loop in a fixed
    // order, so the order they were written in does not count.
    QString out = Text::normalized(span(item, refs, i));
    QString onDelete, onUpdate;
    bool deferred = false;
    while (i < last) {
        if (t[i].is("ON") && i + 2 < last) {
            // SET NULL, SET DEFAULT and NO ACTION are two words, CASCADE and RESTRICT one. In ON
            // DELETE CASCADE ON DELETE SET NULL the second assignment replaces the first, leaving
            // "n:set n:null".
            const int words = (t[i + 2].is("SET") || t[i + 2].is("NO")) ? 2 : 1;
            const QString action = Text::normalized(span(item, i + 2, std::min(i + 2 + words, last)));
            if (t[i + 1].is("DELETE"))
                onDelete = action;
            else if (t[i + 1].is("UPDATE"))
                onUpdate = action;
            i += 2 + words;
        } else if (t[i].is("MATCH")) {
            i += 2;
        } else if (t[i].is("DEFERRABLE") || t[i].is("NOT")) {
            const bool notDeferrable = t[i].is("NOT");
            i += notDeferrable ? 2 : 1;
            bool initiallyDeferred = false;
            if (i + 1 < last && t[i].is("INITIALLY")) {
                initiallyDeferred = t[i + 1].is("DEFERRED");
                i += 2;
            }
            // Set anew by each deferrability clause, so a later NOT DEFERRABLE undoes an earlier
            // INITIALLY DEFERRED.
            deferred = !notDeferrable && initiallyDeferred;
        } else {
            ++i;
        }
    }
    // Spelled as normalized() gives it, or the comparisons below would never match.
    const QString noAction = QStringLiteral("n:no n:action");
    if (!onDelete.isEmpty() && onDelete != noAction)
        out += " n:on n:delete " + onDelete;
    if (!onUpdate.isEmpty() && onUpdate != noAction)
        out += " n:on n:update " + onUpdate;
    if (deferred)
        out += QLatin1String(" n:deferrable n:initially n:deferred");
    return out;
}

QStringList SchemaEditTableText::foreignKeys() const
{
    QStringList out;
    for (const Item& item : m_items) {
        const QList<SqlToken>& t = item.tokens;
        for (const Clause& c : item.clauses) {
            // The keyword lies behind the start of the clause only when CONSTRAINT and a name
            // precede it.
            const QString name = c.first < c.keyword ? "constraint " + Text::folded(t[c.first + 1].value) + u' ' : QString();
            if (c.kind == QLatin1String("REFERENCES")) {
                out << name + "(" + Text::folded(item.column) + ") " + referenceAsRead(item, c.keyword, c.last);
            } else if (c.kind == QLatin1String("FOREIGN")) {
                QStringList from;
                // Steps over FOREIGN KEY to the "("; the token after the closing parenthesis is
                // REFERENCES. Both ways of writing a key give one text: a INT REFERENCES p(x) and
                // FOREIGN KEY (a) REFERENCES p (x) become "(a) n:references n:p ( n:x )".
                int i = c.keyword + 2;
                const int close = Text::closingParen(t, i);
                for (; i < close; ++i)
                    if (t[i].isName())
                        from << Text::folded(t[i].value);
                out << name + "(" + from.join(QLatin1String(", ")) + ") " + referenceAsRead(item, close + 1, c.last);
            }
        }
    }
    out.sort();
    return out;
}

QStringList SchemaEditTableText::generated() const
{
    QStringList out;
    for (const Item& item : m_items)
        for (const Clause& c : item.clauses)
            if (c.kind == QLatin1String("AS")) {
                QString g = Text::folded(item.column) + u' ' + Text::normalized(span(item, c.keyword, c.last));
                // VIRTUAL is what SQLite assumes when neither word is written, so it is added: b
                // INT AS (a + 1) gives "b n:as ( n:a + 1 ) n:virtual", the same as with the word
                // spelled out.
                if (!g.endsWith(QLatin1String("n:stored")) && !g.endsWith(QLatin1String("n:virtual")))
                    g += QLatin1String(" n:virtual");
                out << g;
            }
    out.sort();
    return out;
}

} // namespace SchemaEditOracle
