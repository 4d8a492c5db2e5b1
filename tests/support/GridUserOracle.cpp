/*
 * Repeats a user's acts as plain SQL on a second file and judges whether the program's answer, its
 * file and its grid agree. resolve() makes a concrete act of a step from what the grid last
 * showed, expect() lists the acceptable results from the state before the act, and judge() finds
 * the one that came true and applies it to the second file. judge() ends in checkGrid(), which
 * reloads the shown texts and matches them to file rows for the next resolve() and expect().
 * Trials run inside savepoints that are rolled back, so the second file moves on in judge() alone.
 */
#include "GridUserOracle.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <random>

namespace GridUserModel {

QString outcomeText(const Outcome& outcome)
{
    QString text;
    switch (outcome.kind) {
    case Outcome::Kind::Done: text = QStringLiteral("Done"); break;
    case Outcome::Kind::Refused: text = QStringLiteral("Refused"); break;
    case Outcome::Kind::ReadOnly: text = QStringLiteral("ReadOnly"); break;
    }
    if (!outcome.words.isEmpty())
        text += QStringLiteral(" (\"%1\")").arg(outcome.words);
    return text;
}

QString editWayText(EditWay way)
{
    switch (way) {
    case EditWay::CellEditor: return QStringLiteral("cell editor");
    case EditWay::ValuePopover: return QStringLiteral("value popover");
    case EditWay::EditRowSheet: return QStringLiteral("edit-row sheet");
    }
    return {};
}

namespace {

// A line break becomes a backslash and an n, which keeps a description on one line. Inner double
// quotes stay as they are, so the result is for reading and not for SQL.
QString oracleQuoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Refused and ReadOnly together read "Refused/ReadOnly" in a report.
QString oracleKinds(const QList<Outcome::Kind>& kinds)
{
    QStringList names;
    for (const Outcome::Kind kind : kinds)
        names << outcomeText(Outcome{kind, {}});
    return names.join(QLatin1Char('/'));
}

} // namespace

Oracle::Oracle(const QString& secondFile, const QString& documentFile, const Scenario& scenario, Options options)
    : m_db(secondFile, false, options.foreignKeys)
    , m_documentFile(documentFile)
    , m_zoneName(scenario.zone)
    , m_zone(scenario.zone)
    , m_datesShown(scenario.datesShown)
    , m_options(options)
    , m_focusObjects(scenario.focusObjects)
{
    // The schema is read once. The statements built here change rows and not definitions, and
    // pickTable() hands out pointers to the objects it lists, so it has to stay in place.
    m_schema = Schema::read(m_db);
}

// Null means there is nothing to pick. The draw is reduced by the number of candidates at hand:
// with three of them, 7 picks index 1.
const ObjectInfo* Oracle::pickTable(quint32 draw, quint32 focusDraw, bool viewsToo) const
{
    QList<const ObjectInfo*> candidates, focused;
    for (const ObjectInfo& object : m_schema.objects()) {
        if (object.view && !viewsToo)
            continue;
        candidates << &object;
        if (m_focusObjects.contains(object.name))
            focused << &object;
    }
    // Seven times in ten the choice narrows to the scenario's focus objects, provided the view
    // filter left one of them.
    if (!focused.isEmpty() && focusDraw % 10 < 7)
        candidates = focused;
    return candidates.isEmpty() ? nullptr : candidates.at(int(draw % quint32(candidates.size())));
}

// Null while no grid is shown. resolve() drops row and cell acts in that case, which is why the
// plan functions may dereference the result.
const ObjectInfo* Oracle::gridObject() const
{
    return m_grid.shown ? m_schema.find(m_grid.object) : nullptr;
}

// A query's row can be traced back to the table when the result carries the whole key. With the
// key (a, b), a query for a and c cannot be edited, and neither can one on a table without a key.
bool Oracle::queryEditable() const
{
    const ObjectInfo* object = gridObject();
    if (!object || object->view || object->key.isEmpty())
        return false;
    for (const int key : object->key)
        if (!m_grid.columns.contains(key))
            return false;
    return true;
}

QList<Oracle::Row> Oracle::readRows() const
{
    const ObjectInfo* object = gridObject();
    if (!object)
        return {};
    // The columns that name a row go in front of those the grid shows. A rowid table showing name
    // and age is read as rowid, "name", "age": `handles` is 1, and the split below gives a handle
    // of one value and two grid values.
    QStringList select;
    if (object->hasRowid())
        select << QStringLiteral("rowid");
    else if (!object->view)
        for (const int key : object->key)
            select << Database::quoted(object->columns[key].name);
    const int handles = int(select.size());
    for (const int column : m_grid.columns)
        select << Database::quoted(object->columns[column].name);
    const auto result = m_db.run(QStringLiteral("SELECT %1 FROM %2").arg(select.join(QStringLiteral(", ")),
                                                                          Database::quoted(object->name)));
    QList<Row> rows;
    for (const StoredRow& stored : result.rows) {
        Row row;
        row.handle = stored.mid(0, handles);
        row.values = stored.mid(handles);
        // A view has no rowid or key, so all its values name the row. handleClause() writes one
        // condition per view column, which fits because views are shown in the Data tab alone,
        // where the grid has every column in order.
        if (object->view)
            row.handle = row.values;
        for (int i = 0; i < m_grid.columns.size(); ++i) {
            // A query's grid is expected to show stored values, so the date preference counts in
            // the Data tab alone.
            const bool asDate = !m_grid.query && m_datesShown && Rules::isDateColumn(object->columns[m_grid.columns[i]]);
            row.shown << Rules::shown(row.values[i], asDate, m_zone);
        }
        rows << row;
    }
    return rows;
}

// The placeholders stand in the order in which readRows() built the handle; change one and the
// other must follow. IS is used for keys and view values because `= NULL` matches no row, while
// `IS NULL` does.
QString Oracle::handleClause(const ObjectInfo& object, const Row& row, StoredRow* binds) const
{
    QStringList conditions;
    if (object.view) {
        for (int i = 0; i < object.columns.size(); ++i)
            conditions << Database::quoted(object.columns[i].name) + QStringLiteral(" IS ?");
    } else if (object.hasRowid()) {
        conditions << QStringLiteral("rowid = ?");
    } else {
        for (const int key : object.key)
            conditions << Database::quoted(object.columns[key].name) + QStringLiteral(" IS ?");
    }
    *binds = row.handle;
    return conditions.join(QStringLiteral(" AND "));
}

// Tells whether values that identify the row to a user fit further rows as well. The row is read
// again in full through its handle, because the grid may show just some of its columns.
bool Oracle::ambiguous(const ObjectInfo& object, const Row& row) const
{
    StoredRow binds;
    const QString clause = handleClause(object, row, &binds);
    const auto full = m_db.run(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(Database::quoted(object.name), clause), binds);
    if (full.rows.size() != 1)
        return false;
    // A table with a key is tested by that key. Without one, the row's non-generated values are
    // tested together, and then each unique index by itself.
    QList<QList<int>> namings;
    if (!object.key.isEmpty()) {
        namings << object.key;
    } else {
        QList<int> all;
        for (int i = 0; i < object.columns.size(); ++i)
            if (!object.columns[i].generated)
                all << i;
        namings << all << object.uniqueIndexes;
    }
    for (const QList<int>& naming : namings) {
        QStringList conditions;
        StoredRow values;
        for (const int column : naming) {
            conditions << Database::quoted(object.columns[column].name) + QStringLiteral(" IS ?");
            values << full.rows.first().value(column);
        }
        const auto count = m_db.run(QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                                        .arg(Database::quoted(object.name), conditions.join(QStringLiteral(" AND "))),
                                    values);
        // Even a unique index can give more than 1 here: SQLite lets several rows hold NULL in it,
        // and IS counts all of them.
        if (!count.rows.isEmpty() && count.rows.first().first().integerValue() > 1)
            return true;
    }
    return false;
}

// A quarter of the picks reuse a text shown in this column, and the next tenth the row's own text,
// which makes equal values and unchanged edits common. A branch that lacks its row or column falls
// through to the invented texts. So pick 30 takes the row's own text, and 60 a date or a word from
// the pool.
QString Oracle::typedText(const Act& act, const ColumnInfo& column, quint32 pickDraw, quint32 valueDraw) const
{
    const int gridColumn = act.column;
    QString text;
    const int pick = int(pickDraw % 100);
    if (pick < 25 && !m_shown.isEmpty() && gridColumn >= 0) {
        text = m_shown.at(int(valueDraw % quint32(m_shown.size()))).value(gridColumn);
    } else if (pick < 35 && act.row >= 0 && gridColumn >= 0) {
        text = m_shown.value(act.row).value(gridColumn);
    } else if (Rules::isDateColumn(column)) {
        const QStringList dates = Scenario::localDates(m_zone);
        const QString wall = dates.at(int(valueDraw % quint32(dates.size())));
        // The form comes from higher bits than the date, so the two vary apart from each other. A
        // valueDraw of 0x3C02 gives 0x3C, which is 60, and the date is typed with dashes.
        const int form = int((valueDraw >> 8) % 100);
        if (form < 50)
            text = wall;
        else if (form < 70)
            text = QString(wall).replace(QLatin1Char('/'), QLatin1Char('-'));
        else if (form < 85)
            text = QStringList{QStringLiteral("725857445"), QStringLiteral("0"), QStringLiteral("-86400")}.at(int(valueDraw % 3));
        else if (form < 93)
            text = QStringLiteral("NULL");
        else
            text = QStringLiteral("soon");
    } else {
        static const QStringList pool{QStringLiteral("edited"), QStringLiteral("same"), QStringLiteral("b"),
                                      QStringLiteral("x y"), QStringLiteral("Ünïcødé"), QStringLiteral("it's"),
                                      QString(), QStringLiteral("5"), QStringLiteral("-3"), QStringLiteral("2.5"),
                                      QStringLiteral("NULL"), QStringLiteral("set-by-trigger"), QStringLiteral("first"),
                                      QStringLiteral("0x41"), QStringLiteral("two\nlines")};
        text = pool.at(int(valueDraw % quint32(pool.size())));
    }
    // Return ends an edit in the cell editor, so a line break cannot be typed there: "two\nlines"
    // is typed as "two lines".
    if (act.way == EditWay::CellEditor)
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Done last, so that it also catches a "NULL" taken from the texts shown in the grid.
    if (act.way == EditWay::EditRowSheet && text == QLatin1String("NULL"))
        text = QStringLiteral("nil");
    return text;
}

// The result is a piece of SQL with its own quotes, ready to stand in a statement without binding.
QString Oracle::outsideLiteral(const ColumnInfo& column, quint32 draw) const
{
    if (Rules::isDateColumn(column)) {
        const QStringList dates = Scenario::localDates(m_zone);
        const QString wall = dates.at(int(draw % quint32(dates.size())));
        switch ((draw >> 8) % 3) {
        case 0: return QStringLiteral("'%1'").arg(wall);
        // typedDateSeconds() gives a list, and its first entry is used, so one draw leads to one
        // fixed statement.
        case 1: return QString::number(Rules::typedDateSeconds(wall, m_zone).first());
        default: return QStringLiteral("'%1'").arg(QString(wall).replace(QLatin1Char('/'), QLatin1Char('-')));
        }
    }
    // The literals cover text, integer, real, NULL and blob. The CAST gives a text whose single
    // byte FE is not valid UTF-8.
    static const QStringList literals{QStringLiteral("'outside'"), QStringLiteral("17"), QStringLiteral("2.25"),
                                      QStringLiteral("NULL"), QStringLiteral("X'0a0b'"), QStringLiteral("'same'"),
                                      QStringLiteral("CAST(X'fe' AS TEXT)"), QStringLiteral("'b'")};
    return literals.at(int(draw % quint32(literals.size())));
}

// Builds one UPDATE, INSERT or DELETE as plain text, with values written as literals, because the
// text is handed to another program to run. An empty result means there is no suitable table or
// SQLite refuses the statement, and the step is dropped.
std::optional<QString> Oracle::outsideChange(const Step& step) const
{
    QList<const ObjectInfo*> tables;
    // Foreign keys are enforced per connection, so on tables tied by them the same statement could
    // come out differently in two programs.
    for (const ObjectInfo& object : m_schema.objects())
        if (!object.view && !object.inForeignKey)
            tables << &object;
    if (tables.isEmpty())
        return std::nullopt;
    const ObjectInfo& table = *tables.at(int(step.draws[0] % quint32(tables.size())));
    QList<int> writable;
    for (int i = 0; i < table.columns.size(); ++i)
        if (!table.columns[i].generated)
            writable << i;
    const QString name = Database::quoted(table.name);
    // A row is named by what a user could name it by: its key, else all its values (a hidden
    // rowid may differ between two files that hold the same rows).
    const bool byValues = table.key.isEmpty() || (table.hasRowid() && table.integerKey < 0);
    // A table with an integer key is named by that key, and one without a rowid by its key
    // columns. A rowid table with a text key, or with none, is named by all its non-generated
    // values.
    QStringList namedColumns;
    for (int i = 0; i < table.columns.size(); ++i)
        if (byValues ? !table.columns[i].generated : table.columns[i].keyPosition > 0)
            namedColumns << Database::quoted(table.columns[i].name);
    const auto rows = m_db.run(QStringLiteral("SELECT %1 FROM %2").arg(namedColumns.join(QStringLiteral(", ")), name));
    // 0 updates, 1 inserts, 2 deletes. An empty table leaves just the insert, as the other two
    // need a row; `where` then stays empty and is not used.
    int op = int(step.draws[1] % 3);
    if (rows.rows.isEmpty())
        op = 1;
    QString sql;
    QString where;
    if (!rows.rows.isEmpty()) {
        const StoredRow row = rows.rows.at(int(step.draws[2] % quint32(rows.rows.size())));
        QStringList conditions;
        for (int i = 0; i < namedColumns.size(); ++i)
            conditions << QStringLiteral("%1 IS %2").arg(namedColumns[i], row[i].literal());
        where = conditions.join(QStringLiteral(" AND "));
        // Rows with equal values would all match, so the condition is narrowed to the rowid of one
        // of them. Which one does not matter, since they hold the same values.
        if (table.hasRowid() && byValues)
            where = QStringLiteral("rowid = (SELECT rowid FROM %1 WHERE %2 LIMIT 1)").arg(name, where);
    }
    if (op == 0) {
        // The modulus cannot be zero: SQLite requires a table to have at least one column that is
        // not generated.
        const int column = writable.at(int(step.draws[3] % quint32(writable.size())));
        sql = QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4")
                  .arg(name, Database::quoted(table.columns[column].name), outsideLiteral(table.columns[column], step.draws[4]), where);
    } else if (op == 1) {
        QStringList names, values;
        quint32 draw = step.draws[4];
        for (const int column : writable) {
            // Left out so that SQLite assigns the number itself.
            if (column == table.integerKey)
                continue;
            names << Database::quoted(table.columns[column].name);
            values << outsideLiteral(table.columns[column], draw);
            // One draw has to serve all columns, so it is scrambled after each. The unsigned
            // arithmetic wraps around: 0 becomes 12345, and so on.
            draw = draw * 1103515245u + 12345u;
        }
        sql = QStringLiteral("INSERT INTO %1(%2) VALUES (%3)").arg(name, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    } else {
        sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(name, where);
    }
    // The other program's statement must run: one SQLite refuses changes nothing anywhere.
    m_db.execute(QStringLiteral("SAVEPOINT outside_try"));
    const bool runs = m_db.execute(sql);
    // ROLLBACK TO undoes the changes but keeps the savepoint open, so RELEASE must follow. The
    // statement takes effect later, when judge() runs it.
    m_db.execute(QStringLiteral("ROLLBACK TO outside_try; RELEASE outside_try"));
    if (!runs)
        return std::nullopt;
    return sql;
}

// Needs at least one shown row, or the last modulus would divide by zero; resolve() checks that
// before it calls.
int Oracle::pickRow(quint32 draw, quint32 staleDraw) const
{
    // RuleStaleRow: where the grid shows rows the file lost, they are picked half the time.
    QList<int> stale;
    // An empty list of positions is how checkGrid() marks a grid row that no row of the file
    // matches.
    for (int i = 0; i < m_positions.size(); ++i)
        if (m_positions[i].isEmpty())
            stale << i;
    if (!stale.isEmpty() && staleDraw % 2 == 0)
        return stale.at(int(draw % quint32(stale.size())));
    return int(draw % quint32(m_shown.size()));
}

QString Oracle::rowDescription(int position) const
{
    QStringList texts;
    for (const QString& text : m_shown.value(position))
        texts << oracleQuoted(text);
    return QLatin1Char('[') + texts.join(QStringLiteral(" | ")) + QLatin1Char(']');
}

// An empty result means the step does not fit the present grid, for instance an edit with no rows
// shown, and is left out. The same draws lead to the same act as long as the grid is the same. The
// oracle's state is not changed here: an act counts once judge() has seen it.
std::optional<Act> Oracle::resolve(const Step& step)
{
    Act act;
    act.kind = step.kind;
    const auto& d = step.draws;
    const ObjectInfo* object = gridObject();
    switch (step.kind) {
    case StepKind::ShowObject: {
        const ObjectInfo* shown = pickTable(d[0], d[5], true);
        if (!shown)
            return std::nullopt;
        act.object = shown->name;
        act.description = QStringLiteral("show %1 in the Data tab").arg(oracleQuoted(act.object));
        return act;
    }
    case StepKind::RunQuery: {
        // Views are left out, so a query's grid stands over a table.
        const ObjectInfo* picked = pickTable(d[0], d[5], false);
        if (!picked)
            return std::nullopt;
        const ObjectInfo& table = *picked;
        act.object = table.name;
        if (d[1] % 10 < 5) {
            act.sql = QStringLiteral("SELECT * FROM %1").arg(Database::quoted(table.name));
        } else {
            QList<int> columns;
            for (int i = 0; i < table.columns.size(); ++i)
                columns << i;
            // The shuffle is seeded by the step's own draw, so a repeated run picks the same
            // columns. The next line keeps between one and all of them.
            std::shuffle(columns.begin(), columns.end(), std::mt19937(d[2]));
            columns = columns.mid(0, 1 + int(d[3] % quint32(columns.size())));
            // Eight times in ten the missing key columns are added, so the result can be edited.
            // With column c drawn and the key a, the query asks for c, a. The other times the key
            // may be missing, and planEdit() then expects a read-only cell.
            if (d[4] % 10 < 8)
                for (const int key : table.key)
                    if (!columns.contains(key))
                        columns << key;
            QStringList names;
            for (const int column : columns)
                names << Database::quoted(table.columns[column].name);
            act.sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), Database::quoted(table.name));
        }
        act.description = QStringLiteral("run %1 in the Query tab").arg(oracleQuoted(act.sql));
        return act;
    }
    case StepKind::EditCell: {
        if (!object || m_shown.isEmpty() || m_grid.columns.isEmpty())
            return std::nullopt;
        act.row = pickRow(d[0], d[5]);
        act.column = int(d[1] % quint32(m_grid.columns.size()));
        const int way = int(d[2] % 100);
        act.way = way < 50 ? EditWay::CellEditor : (way < 75 ? EditWay::ValuePopover : EditWay::EditRowSheet);
        // typedText() reads the row, the column and the way from the act, so these three must be
        // set before.
        act.typed = typedText(act, object->columns[m_grid.columns[act.column]], d[3], d[4]);
        act.description = QStringLiteral("row %1 %2, column %3: type %4 (%5)")
                              .arg(act.row + 1)
                              .arg(rowDescription(act.row), oracleQuoted(m_grid.titles[act.column]), oracleQuoted(act.typed),
                                   editWayText(act.way));
        return act;
    }
    case StepKind::DeleteRow:
        // Views are let through, as a trigger may carry out the delete; planDelete() decides that.
        if (!object || m_grid.query || m_shown.isEmpty())
            return std::nullopt;
        act.row = pickRow(d[0], d[5]);
        act.description = QStringLiteral("select row %1 %2 and press \u2212").arg(act.row + 1).arg(rowDescription(act.row));
        return act;
    case StepKind::AddRow: {
        if (!object || m_grid.query || object->view)
            return std::nullopt;
        // A row can have more columns than a step has draws, so one draw starts an engine for the
        // whole row.
        std::mt19937 rng(d[5]);
        for (int i = 0; i < object->columns.size(); ++i) {
            const ColumnInfo& column = object->columns[i];
            const bool needed = (column.notNull && !column.hasDefault) || column.keyPosition > 0;
            // A cell the new row fills with a blob default takes no typing (RuleNotEditable).
            const bool blobDefault = column.defaultText.startsWith(QLatin1String("X'"), Qt::CaseInsensitive);
            QString text;
            // A column that must have a value gets a text, and others do about half the time. A
            // generated column, the integer key and a blob default stay empty, which means not
            // typed.
            if (!column.generated && i != object->integerKey && !blobDefault && (needed || rng() % 2 == 0)) {
                Act cell;
                cell.column = i;
                cell.way = EditWay::CellEditor;
                text = typedText(cell, column, rng(), rng());
                // An empty text would count as a cell left alone and NULL as no value, while this
                // column may need one.
                if (text.isEmpty() || text == QLatin1String("NULL"))
                    text = QStringLiteral("x");
            }
            act.typedRow << text;
        }
        QStringList texts;
        for (const QString& text : act.typedRow)
            texts << oracleQuoted(text);
        act.description = QStringLiteral("press + and type [%1]").arg(texts.join(QStringLiteral(", ")));
        return act;
    }
    case StepKind::SortBy: {
        if (!object || m_grid.columns.isEmpty())
            return std::nullopt;
        act.column = int(d[0] % quint32(m_grid.columns.size()));
        // A title already sorted descending is not clicked a third time; the next column is taken
        // instead. With three columns and a descending sort by the last, (2 + 1) % 3 gives the
        // first. A grid with a single column has no other title, so the step is dropped.
        if (act.column == m_grid.sortColumn && m_grid.descending) {
            act.column = (act.column + 1) % int(m_grid.columns.size());
            if (act.column == m_grid.sortColumn)
                return std::nullopt;
        }
        // The second click on the same title means descending. judge() works out the direction by
        // the same rule, so the description and the check agree.
        const bool descending = act.column == m_grid.sortColumn;
        act.description = QStringLiteral("click the title %1 (%2)")
                              .arg(oracleQuoted(m_grid.titles[act.column]),
                                   descending ? QStringLiteral("descending") : QStringLiteral("ascending"));
        return act;
    }
    case StepKind::SwitchDates:
        act.datesShown = !m_datesShown;
        act.description = QStringLiteral("switch \"Show timestamps as dates\" %1").arg(act.datesShown ? "on" : "off");
        return act;
    case StepKind::Save:
        act.description = QStringLiteral("File > Save");
        return act;
    case StepKind::OutsideChange: {
        const auto sql = outsideChange(step);
        if (!sql)
            return std::nullopt;
        act.sql = *sql;
        // The query has to be run again for its grid to show the changed file. judge() also reads
        // this field to know that the sort is gone.
        if (m_grid.shown && m_grid.query)
            act.rerunQuery = m_grid.sql;
        act.description = QStringLiteral("another program runs %1 and the document reads the file again%2")
                              .arg(oracleQuoted(act.sql),
                                   act.rerunQuery.isEmpty() ? QString() : QStringLiteral("; the query is run again"));
        return act;
    }
    case StepKind::Reopen:
        // Three times in ten a zone is drawn from the list, which may be the present one again;
        // otherwise the zone stays.
        act.zone = d[0] % 10 < 3 ? Scenario::zones().at(int(d[1] % quint32(Scenario::zones().size()))) : m_zoneName;
        act.datesShown = m_datesShown;
        if (m_grid.shown) {
            // A new window does not show the old grid by itself, so the act carries what brings it
            // back: the query's text or the object's name. m_grid can then be kept apart from its
            // sort.
            if (m_grid.query)
                act.rerunQuery = m_grid.sql;
            else
                act.reshowObject = m_grid.object;
        }
        act.description = QStringLiteral("close the window and open the file again in %1").arg(QString::fromLatin1(act.zone));
        return act;
    }
    return std::nullopt;
}

// Lists an answer that leaves the file as it was. It has no statements, so judge() applies nothing
// when it comes true. m_before must be fresh, which expect() takes care of.
void Oracle::addUnchanged(const QString& label, QList<Outcome::Kind> kinds)
{
    m_alternatives << Alternative{label, kinds, {}, m_before};
}

// Runs the statements for trial and records where they lead: on success the resulting snapshot
// with Done, on failure the unchanged file with Refused and no statements. The error text goes
// into the label, which judge() later searches.
void Oracle::addTry(const QString& label, const QList<QPair<QString, StoredRow>>& statements, bool oneRowEach)
{
    m_db.execute(QStringLiteral("SAVEPOINT oracle_try"));
    QString error;
    for (const auto& [sql, binds] : statements) {
        const auto result = m_db.run(sql, binds);
        if (!result.ok) {
            error = result.error;
            break;
        }
        // An UPDATE that meets no row is no error to SQLite, so the count decides. Callers turn
        // this off for views, because SQLite does not count changes that INSTEAD OF triggers make.
        if (oneRowEach && result.changes != 1) {
            error = QStringLiteral("%1 rows changed").arg(result.changes);
            break;
        }
    }
    // The snapshot must come before the rollback, or it would show the file without the change.
    Snapshot world = error.isEmpty() ? m_db.snapshot() : m_before;
    m_db.execute(QStringLiteral("ROLLBACK TO oracle_try; RELEASE oracle_try"));
    if (error.isEmpty())
        m_alternatives << Alternative{label, {Outcome::Kind::Done}, statements, world};
    else
        m_alternatives << Alternative{label + QStringLiteral(", which SQLite refuses: ") + error, {Outcome::Kind::Refused}, {}, world};
}

// SQLite's order of two values: NULL, then numbers, then texts, then blobs; within a kind as
// compareStored() tells (none between blobs).
static std::optional<int> sqliteOrder(const StoredValue& a, const StoredValue& b)
{
    // Integers and reals share a rank and are compared by value. The number 5 and the text 'a'
    // have ranks 1 and 2, so the number comes first and the result is -1.
    const auto rank = [](const StoredValue& v) {
        if (v.isNull())
            return 0;
        if (v.isNumber())
            return 1;
        return v.kind() == StoredValue::Kind::Text ? 2 : 3;
    };
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    return Rules::compareStored(a, b);
}

// Lists what may come of typing into one cell. The grid row can stand for several file rows that
// look alike, and the user cannot tell which one is edited, so each of them adds its own
// alternatives.
void Oracle::planEdit(const Act& act)
{
    const ObjectInfo& object = *gridObject();
    const int index = m_grid.columns[act.column];
    const ColumnInfo& column = object.columns[index];
    const QList<int> targets = m_positions.value(act.row);
    if (targets.isEmpty()) {
        // With no file row behind the grid row there is nothing to write to. Either form of
        // refusal is accepted, and Done too if the typed text is what the cell already shows.
        addUnchanged(QStringLiteral("refused: the row the grid shows is no longer in the file"),
                     {Outcome::Kind::Refused, Outcome::Kind::ReadOnly});
        if (m_shown.value(act.row).value(act.column) == act.typed) // RuleUnchanged
            addUnchanged(QStringLiteral("nothing written: the cell shows the typed text"), {Outcome::Kind::Done});
        return;
    }
    // The first candidate is the row checkGrid() matched to this place; it stands for all of them
    // when deciding whether the cell can be edited.
    const Row& first = m_rows[targets.first()];
    const StoredValue current = first.values[act.column];
    const bool sheet = act.way == EditWay::EditRowSheet;
    const bool keyColumn = column.keyPosition > 0;
    // Blobs and generated columns take no typing. A query's cell needs the whole key in the
    // result, and its key columns are left to the sheet. A view needs an INSTEAD OF UPDATE
    // trigger.
    const bool notEditable = current.kind() == StoredValue::Kind::Blob || column.generated
        || (m_grid.query && (!queryEditable() || (keyColumn && !sheet))) || (object.view && !object.insteadOfUpdate);
    const QList<Outcome::Kind> readOnly{Outcome::Kind::ReadOnly, Outcome::Kind::Refused};
    if (notEditable) {
        addUnchanged(QStringLiteral("the cell is read-only"), readOnly);
        return;
    }
    // The grid's row may be any of the rows it looks like: a popover may stay shut where one
    // of them holds no text there (a NULL, say, where another holds the text "NULL").
    const bool anyNoText = std::any_of(targets.begin(), targets.end(), [&](int t) {
        return m_rows[t].values[act.column].kind() != StoredValue::Kind::Text;
    });
    // Unlike `notEditable`, this ends nothing: the read-only answer is added at the end beside the
    // possible writes, so both are accepted.
    const bool mayBeReadOnly = (sheet && (index == object.integerKey || (m_grid.query && keyColumn)))
        || (act.way == EditWay::ValuePopover && anyNoText);
    // One typed text can be read as several stored values. Each becomes an alternative of its own
    // in the loop below.
    const Rules::Written written = Rules::written(act.typed, column,
                                                  m_grid.query || sheet ? Rules::DateTyping::Loose : Rules::DateTyping::Strict,
                                                  !sheet, m_zone);
    const QString target = Database::quoted(object.name);
    for (const int t : targets) {
        const Row& row = m_rows[t];
        StoredRow binds;
        const QString clause = handleClause(object, row, &binds);
        if (object.view) {
            const auto count = m_db.run(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(target, clause), binds);
            const qint64 matches = count.rows.value(0).value(0).integerValue();
            // The clause compares all values of the view's row, so equal rows cannot be told apart
            // and an UPDATE would reach all of them. A refusal is then the one accepted answer for
            // this row.
            if (matches > 1) {
                addUnchanged(QStringLiteral("the view's row %1 matches %2 rows of the view").arg(rowLiteral(row.values)).arg(matches),
                             {Outcome::Kind::Refused});
                continue;
            }
        }
        // The new value is bound first because SET comes before WHERE in the statement; the
        // handle's values follow.
        for (const StoredValue& value : written.values)
            addTry(QStringLiteral("%1 written into the row %2").arg(value.literal(), rowLiteral(row.handle)),
                   {{QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3").arg(target, Database::quoted(column.name), clause),
                     StoredRow{value} + binds}},
                   !object.view);
        // The write above stays accepted. Refusing is allowed as well, because a program that
        // names the row by its key or values would hit more than one.
        if (!object.view && ambiguous(object, row))
            addUnchanged(QStringLiteral("refused: the row's key matches more than one row"), {Outcome::Kind::Refused});
        if (written.mayRefuse)
            addUnchanged(QStringLiteral("refused: the typed text is no date"), {Outcome::Kind::Refused});
        // Typing what the cell already shows may be taken as no edit, even where writing it would
        // change the stored kind, such as a number into a text.
        if (row.shown[act.column].texts.contains(act.typed))
            addUnchanged(QStringLiteral("nothing written: the cell shows the typed text"), {Outcome::Kind::Done});
    }
    if (mayBeReadOnly)
        addUnchanged(QStringLiteral("the cell is read-only here"), readOnly);
}

// Lists what may come of deleting one grid row. If two file rows look the same, deleting either is
// accepted, since the user sees no difference between them.
void Oracle::planDelete(const Act& act)
{
    const ObjectInfo& object = *gridObject();
    if (object.view && !object.insteadOfDelete) {
        addUnchanged(QStringLiteral("the view's rows cannot be deleted"), {Outcome::Kind::ReadOnly, Outcome::Kind::Refused});
        return;
    }
    const QString target = Database::quoted(object.name);
    if (m_positions.value(act.row).isEmpty()) {
        addUnchanged(QStringLiteral("refused: the row the grid shows is no longer in the file"),
                     {Outcome::Kind::Refused, Outcome::Kind::ReadOnly});
        return;
    }
    for (const int t : m_positions.value(act.row)) {
        const Row& row = m_rows[t];
        StoredRow binds;
        const QString clause = handleClause(object, row, &binds);
        if (object.view) {
            const auto count = m_db.run(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(target, clause), binds);
            const qint64 matches = count.rows.value(0).value(0).integerValue();
            // As with edits, equal rows of a view cannot be told apart, and one delete would take
            // all of them.
            if (matches > 1) {
                addUnchanged(QStringLiteral("the view's row %1 matches %2 rows of the view").arg(rowLiteral(row.values)).arg(matches),
                             {Outcome::Kind::Refused});
                continue;
            }
        }
        addTry(QStringLiteral("the row %1 deleted").arg(rowLiteral(row.handle)),
               {{QStringLiteral("DELETE FROM %1 WHERE %2").arg(target, clause), binds}}, !object.view);
        if (!object.view && ambiguous(object, row))
            addUnchanged(QStringLiteral("refused: the row's key matches more than one row"), {Outcome::Kind::Refused});
    }
}

// A program can add a row in two ways: with one INSERT of all typed values, or with a blank row
// that is then updated cell by cell. Triggers and constraints may make these end differently, so
// both are listed. The second way can also stop halfway, which the last loop covers.
void Oracle::planAdd(const Act& act)
{
    const ObjectInfo& object = *gridObject();
    const QString target = Database::quoted(object.name);
    QList<int> typedColumns;
    QList<QList<StoredValue>> choices;
    for (int i = 0; i < act.typedRow.size(); ++i) {
        if (act.typedRow[i].isEmpty())
            continue;
        typedColumns << i;
        choices << Rules::written(act.typedRow[i], object.columns[i], Rules::DateTyping::Loose, true, m_zone).values;
    }
    // Builds the combinations of the possible values, starting from one empty row. Two readings of
    // one cell and three of another give six rows. The limit of 8 bounds the number of snapshots:
    // four cells with two readings each would give 16. With nothing typed, the single empty row
    // remains.
    QList<StoredRow> combinations{StoredRow{}};
    for (const auto& values : choices) {
        QList<StoredRow> longer;
        for (const StoredRow& start : combinations)
            for (const StoredValue& value : values)
                if (longer.size() < 8)
                    longer << start + StoredRow{value};
        combinations = longer;
    }
    // The blank row "+" makes before the cells are typed: defaults, NULL, and '' where the
    // column allows no NULL and has no default.
    QStringList blankNames, blankValues;
    for (int i = 0; i < object.columns.size(); ++i) {
        const ColumnInfo& column = object.columns[i];
        if (!column.generated && i != object.integerKey && column.notNull && !column.hasDefault) {
            blankNames << Database::quoted(column.name);
            blankValues << QStringLiteral("''");
        }
    }
    // SQLite does not accept an INSERT with an empty column list, so a row made of defaults needs
    // its own form.
    const QString blank = blankNames.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(target)
        : QStringLiteral("INSERT INTO %1(%2) VALUES (%3)").arg(target, blankNames.join(QStringLiteral(", ")), blankValues.join(QStringLiteral(", ")));
    // Gives the blank INSERT followed by the first `count` cells as UPDATEs; a count of 0 is the
    // blank row alone. last_insert_rowid() still names the blank row after each UPDATE, and it
    // needs a table with a rowid, which the callers check.
    const auto typedUpdates = [&](const StoredRow& values, int count) {
        QList<QPair<QString, StoredRow>> statements{{blank, {}}};
        for (int i = 0; i < count; ++i)
            statements << qMakePair(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = last_insert_rowid()")
                                        .arg(target, Database::quoted(object.columns[typedColumns[i]].name)),
                                    StoredRow{values[i]});
        return statements;
    };
    for (const StoredRow& values : combinations) {
        QStringList names, marks;
        for (const int column : typedColumns) {
            names << Database::quoted(object.columns[column].name);
            marks << QStringLiteral("?");
        }
        const QString insert = names.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(target)
            : QStringLiteral("INSERT INTO %1(%2) VALUES (%3)").arg(target, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        // Covers the one-statement way for tables with and without a rowid.
        addTry(QStringLiteral("the row %1 inserted").arg(rowLiteral(values)), {{insert, values}}, false);
        if (object.hasRowid())
            addTry(QStringLiteral("a blank row inserted, then %1 typed into it").arg(rowLiteral(values)),
                   typedUpdates(values, int(typedColumns.size())), true);
    }
    if (!object.hasRowid())
        return;
    // Refused at a typed cell (SQLite refuses its UPDATE, or the text is no date where the
    // column takes dates): the blank row stays, holding the cells typed before that one.
    const auto runs = [&](const QList<QPair<QString, StoredRow>>& statements) {
        // Answers just whether each statement runs and changes one row. It is rolled back like
        // addTry() but adds no alternative.
        m_db.execute(QStringLiteral("SAVEPOINT oracle_probe"));
        bool ok = true;
        for (const auto& [sql, binds] : statements) {
            const auto result = m_db.run(sql, binds);
            if (!result.ok || result.changes != 1) {
                ok = false;
                break;
            }
        }
        m_db.execute(QStringLiteral("ROLLBACK TO oracle_probe; RELEASE oracle_probe"));
        return ok;
    };
    for (const StoredRow& values : combinations) {
        // `count` is how many cells went in before the one that may be refused. With a, b and c
        // typed and count 1, the blank row and a are run first, and then b is tried on top by
        // asking for 2.
        for (int count = 0; count < typedColumns.size(); ++count) {
            const auto before = typedUpdates(values, count);
            // If the earlier cells cannot be written, the user never gets to this one.
            if (!runs(before))
                break;
            const int column = typedColumns[count];
            const bool noDate = Rules::written(act.typedRow[column], object.columns[column], Rules::DateTyping::Loose, true, m_zone).mayRefuse;
            const bool sqliteRefuses = !runs(typedUpdates(values, count + 1));
            if (!noDate && !sqliteRefuses)
                continue;
            addTry(QStringLiteral("a blank row inserted, then %1 typed into it, then %2 refused")
                       .arg(rowLiteral(values.mid(0, count)), oracleQuoted(act.typedRow[column])),
                   before, true);
            // addTry() recorded Done, since these statements were just seen to run. The user meets
            // a refusal though, so the kind is replaced, while the statements stay for judge() to
            // apply: the file does change here.
            m_alternatives.last().kinds = {Outcome::Kind::Refused};
            // A cell SQLite refuses ends the typing. A text that is no date may still be accepted,
            // so later cells are tried too.
            if (sqliteRefuses)
                break;
        }
    }
}

// Prepares judge() for the act and has to run before it, on the second file as it was before the
// act. The list is cleared for every kind of act, because an empty one tells judge() that there is
// a single right result and no choice.
void Oracle::expect(const Act& act)
{
    m_alternatives.clear();
    if (act.kind != StepKind::EditCell && act.kind != StepKind::DeleteRow && act.kind != StepKind::AddRow)
        return;
    m_before = m_db.snapshot();
    if (act.kind == StepKind::EditCell)
        planEdit(act);
    else if (act.kind == StepKind::DeleteRow)
        planDelete(act);
    else
        planAdd(act);
}

// Returns an empty text when all agrees, or else a description of the first difference. On
// agreement the second file and the grid's state stand where the program's do, ready for the next
// act. After a difference they may not, so a sequence cannot sensibly go on from there.
QString Oracle::judge(const Act& act, const Outcome& outcome, GridUserDriver& driver)
{
    const Snapshot file = Database(driver.databaseToRead(), true).snapshot();
    if (act.kind == StepKind::AddRow && outcome.askedForValues) {
        // RuleAllDefaultsAdd.
        const ObjectInfo& object = *gridObject();
        // Asking for values is accepted as long as some column has nothing to fill it. The integer
        // key counts as filled, because SQLite assigns it.
        const bool everyDefault = std::all_of(object.columns.begin(), object.columns.end(), [&](const ColumnInfo& column) {
            return column.hasDefault || column.generated || object.columnIndex(column.name) == object.integerKey;
        });
        if (everyDefault)
            return QStringLiteral("\"+\" opened the row sheet where every column of %1 has a default: "
                                  "SQLite takes INSERT INTO %1 DEFAULT VALUES")
                .arg(Database::quoted(object.name));
    }
    if (!m_alternatives.isEmpty()) {
        const Alternative* taken = nullptr;
        // Both the answer and the file must fit. Where several alternatives do, the first is
        // taken; their snapshots are equal, so the second file ends up with the same values
        // whichever is applied.
        for (const Alternative& alternative : m_alternatives)
            if (alternative.kinds.contains(outcome.kind) && alternative.world == file) {
                taken = &alternative;
                break;
            }
        if (!taken) {
            QStringList accepted;
            const Alternative* nearest = nullptr;
            for (const Alternative& alternative : m_alternatives) {
                const QString line = QStringLiteral("  %1: %2").arg(oracleKinds(alternative.kinds), alternative.label);
                if (!accepted.contains(line))
                    accepted << line;
                // The report compares the file with one alternative: the first with the same kind
                // of answer, or simply the first if there is none.
                if (!nearest && alternative.kinds.contains(outcome.kind))
                    nearest = &alternative;
            }
            if (!nearest)
                nearest = &m_alternatives.first();
            // An empty difference here means the file is as it should be and the answer is what
            // does not fit.
            const QString difference = file.differenceFrom(nearest->world);
            return QStringLiteral("the program answered %1 and its file %2\nplain SQL accepts:\n%3")
                .arg(outcomeText(outcome),
                     difference.isEmpty() ? QStringLiteral("holds what plain SQL holds after \"%1\"").arg(nearest->label)
                                          : QStringLiteral("differs from \"%1\":\n  %2").arg(nearest->label, difference),
                     accepted.join(QLatin1Char('\n')));
        }
        // "datatype mismatch" is SQLite's message for a value that an INTEGER PRIMARY KEY cannot
        // hold. addTry() put it into the label, and that is how this case is recognised.
        if (m_options.keyRefusalNamesColumn && act.kind == StepKind::EditCell && outcome.kind == Outcome::Kind::Refused
            && taken->label.contains(QLatin1String("datatype mismatch"))) {
            // RuleKeyRefusalNamesColumn.
            const ObjectInfo& object = *gridObject();
            const int index = m_grid.columns[act.column];
            const QString name = object.columns[index].name;
            // The name is escaped so that its characters are not read as a pattern, and the word
            // boundaries keep "id" from being found inside "did".
            const QRegularExpression named(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(name)),
                                           QRegularExpression::CaseInsensitiveOption);
            if (index == object.integerKey && !named.match(outcome.words).hasMatch())
                return QStringLiteral("the refusal of %1 in the integer key %2 does not name the column: \"%3\"")
                    .arg(oracleQuoted(act.typed), oracleQuoted(name), outcome.words);
        }
        // This time the savepoint is released and not rolled back, so the accepted statements take
        // effect. They ran in the trial on the same state.
        if (!taken->statements.isEmpty()) {
            m_db.execute(QStringLiteral("SAVEPOINT oracle_apply"));
            for (const auto& [sql, binds] : taken->statements)
                m_db.run(sql, binds);
            m_db.execute(QStringLiteral("RELEASE oracle_apply"));
        }
    } else {
        // Acts without alternatives update what the oracle knows of the window. The second file
        // changes in the outside change alone.
        switch (act.kind) {
        case StepKind::ShowObject:
        case StepKind::RunQuery: {
            const ObjectInfo* object = m_schema.find(act.object);
            // A fresh grid also forgets the previous sort.
            m_grid = Grid{};
            m_grid.shown = object != nullptr;
            m_grid.query = act.kind == StepKind::RunQuery;
            m_grid.object = act.object;
            m_grid.sql = act.sql;
            if (!object)
                break;
            // Takes the column list back out of the SQL that resolve() wrote. From SELECT "a", "b"
            // FROM "t" the part before FROM is kept, and dropping the 7 characters of SELECT and
            // its space leaves "a", "b".
            const QString list = act.sql.section(QStringLiteral(" FROM "), 0, 0).mid(7);
            for (int i = 0; i < object->columns.size(); ++i)
                if (act.kind == StepKind::ShowObject || list == QLatin1String("*"))
                    m_grid.columns << i;
            // Undoes Database::quoted() for each name: the outer quotes are cut off and doubled
            // inner ones made single. The split relies on names that contain no comma followed by
            // a space.
            if (m_grid.columns.isEmpty())
                for (const QString& name : list.split(QStringLiteral(", ")))
                    m_grid.columns << object->columnIndex(name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\"")));
            for (const int column : m_grid.columns)
                m_grid.titles << object->columns[column].name;
            break;
        }
        case StepKind::SortBy:
            // Must be set before sortColumn is replaced, since a click on the column already
            // sorted by is what turns the order round.
            m_grid.descending = act.column == m_grid.sortColumn;
            m_grid.sortColumn = act.column;
            // Asks checkGrid() to look at the order this once. After an edit the order is not
            // asked for, as a changed row may stay where it was.
            m_checkSort = true;
            break;
        case StepKind::SwitchDates:
            m_datesShown = act.datesShown;
            break;
        case StepKind::OutsideChange:
            m_db.execute(act.sql);
            // A query run again gives a new grid with no sort. A table in the Data tab keeps its
            // sort, and the order is checked after the rereading.
            if (!act.rerunQuery.isEmpty())
                m_grid.sortColumn = -1;
            m_checkSort = true;
            break;
        case StepKind::Reopen:
            // The zone decides how dates are shown and typed from here on. The new window starts
            // unsorted, while the date preference stays.
            m_zoneName = act.zone;
            m_zone = QTimeZone(act.zone);
            m_grid.sortColumn = -1;
            break;
        default:
            break;
        }
        // Sorting, switching dates or showing a table must leave the file alone, so the comparison
        // is made after these acts too.
        const Snapshot expected = m_db.snapshot();
        if (!(file == expected))
            return QStringLiteral("the document's file differs from plain SQL:\n  %1").arg(file.differenceFrom(expected));
    }
    // Both acts begin with File > Save, so the document's own file must now match the second file,
    // outside change included.
    if (act.kind == StepKind::Save || act.kind == StepKind::OutsideChange) {
        const QString saved = checkSavedFile();
        if (!saved.isEmpty())
            return saved;
    }
    return checkGrid(driver);
}

// Reads the file the document was opened from, whereas judge() has compared the working copy the
// driver names.
QString Oracle::checkSavedFile() const
{
    const Snapshot saved = Database(m_documentFile, true).snapshot();
    const Snapshot expected = m_db.snapshot();
    if (saved == expected)
        return {};
    return QStringLiteral("the file the document came from differs from plain SQL:\n  %1").arg(saved.differenceFrom(expected));
}

// Reads the grid through the driver, pairs its rows with those of the second file, and stores the
// pairs for the next act. The stored state is emptied first, so after an early return resolve()
// finds no rows to edit or delete.
QString Oracle::checkGrid(GridUserDriver& driver)
{
    m_shown.clear();
    m_positions.clear();
    m_rows.clear();
    if (!m_grid.shown)
        return {};
    const QStringList titles = driver.columnTitles();
    if (titles != m_grid.titles)
        return QStringLiteral("the grid's titles are [%1] where plain SQL has [%2]")
            .arg(titles.join(QStringLiteral(", ")), m_grid.titles.join(QStringLiteral(", ")));
    m_rows = readRows();
    const int count = driver.rowCount();
    // Each shown row is compared with each file row below, so an absurd count is reported before
    // that work starts.
    if (count < 0 || count > 10000)
        return QStringLiteral("the grid says it has %1 rows").arg(count);
    for (int i = 0; i < count; ++i)
        m_shown << driver.shownRow(i);
    // Which rows of the file each place of the grid may show.
    QList<QList<int>> fits(count);
    // A place may fit several file rows, since different values can show the same text. accepts()
    // decides cell by cell, because one value may be shown in more than one valid way.
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < m_rows.size(); ++j) {
            bool fit = m_shown[i].size() == m_rows[j].shown.size();
            for (int c = 0; fit && c < m_shown[i].size(); ++c)
                fit = m_rows[j].shown[c].accepts(m_shown[i][c]);
            if (fit)
                fits[i] << j;
        }
    // Pairs places and rows one to one by augmenting paths, with -1 for unpaired. Taking the first
    // fit would not do: if place 0 fits rows 0 and 1 and place 1 fits row 0 alone, place 0 first
    // takes row 0, then moves to row 1 when place 1 asks for it.
    QList<int> placeOf(m_rows.size(), -1), rowAt(count, -1);
    std::function<bool(int, QList<bool>&)> augment = [&](int place, QList<bool>& seen) {
        for (const int row : fits[place]) {
            // A row is tried once per search, which keeps the recursion from going in circles.
            if (seen[row])
                continue;
            seen[row] = true;
            if (placeOf[row] < 0 || augment(placeOf[row], seen)) {
                placeOf[row] = place;
                rowAt[place] = row;
                return true;
            }
        }
        return false;
    };
    for (int i = 0; i < count; ++i) {
        // Each place starts with nothing tried. A place that finds no row keeps -1, and places
        // paired earlier stay paired, perhaps with another row.
        QList<bool> seen(m_rows.size(), false);
        augment(i, seen);
    }
    QStringList unmatched;
    // RuleStaleRow: where the options allow it, a grid that shows every row of the file may
    // also show rows the file no longer holds (until the user reads it again).
    const bool everyRowShown = std::all_of(placeOf.begin(), placeOf.end(), [](int place) { return place >= 0; });
    const bool staleForgiven = m_options.staleRowsAllowed && everyRowShown;
    bool anyStale = false;
    for (int i = 0; i < count; ++i) {
        if (rowAt[i] >= 0)
            continue;
        anyStale = true;
        if (!staleForgiven)
            unmatched << QStringLiteral("  grid row %1 shows %2, which no row of the file gives").arg(i + 1).arg(rowDescription(i));
    }
    // A file row missing from the grid is reported whatever the options say, since stale rows are
    // forgiven only if every file row is shown.
    for (int j = 0; j < m_rows.size(); ++j)
        if (placeOf[j] < 0) {
            QStringList texts;
            for (const Rules::Shown& shown : m_rows[j].shown)
                texts << shown.describe();
            unmatched << QStringLiteral("  the file's row %1 is not shown; it would show [%2]")
                             .arg(rowLiteral(m_rows[j].values), texts.join(QStringLiteral(" | ")));
        }
    if (!unmatched.isEmpty())
        return QStringLiteral("the grid does not show what the file holds (%1 rows shown, %2 held):\n%3")
            .arg(count)
            .arg(m_rows.size())
            .arg(unmatched.join(QLatin1Char('\n')));
    // With a stale row, rowAt holds -1 for its place, and there would be no stored value to
    // compare.
    if (m_checkSort && m_grid.sortColumn >= 0 && !anyStale) {
        m_checkSort = false;
        const int c = m_grid.sortColumn;
        const int sign = m_grid.descending ? -1 : 1;
        // Rows that show the same texts may stand at either place: put them in order first.
        bool swapped = true;
        // The pairing above chose freely among rows that look alike, so its order can be wrong
        // where the grid's is right. If two places both read 5 and hold the text and the number,
        // the number moves to the front for an ascending sort. A swap needs each row to fit the
        // other's place, and the bound on rounds makes the loop end.
        for (int round = 0; swapped && round < count * count; ++round) {
            swapped = false;
            for (int i = 0; i < count; ++i)
                for (int j = i + 1; j < count; ++j) {
                    const auto order = sqliteOrder(m_rows[rowAt[i]].values[c], m_rows[rowAt[j]].values[c]);
                    if (order && *order * sign > 0 && fits[i].contains(rowAt[j]) && fits[j].contains(rowAt[i])) {
                        std::swap(rowAt[i], rowAt[j]);
                        swapped = true;
                    }
                }
        }
        // Sorting by stored values and sorting by shown texts are both accepted, but one of them
        // must hold for the whole column. For 9 and 10, ascending gives 9, 10 by number and "10",
        // "9" by text. Comparing neighbours is enough to test it.
        bool byStored = true, byShown = true;
        for (int i = 0; i + 1 < count; ++i) {
            const StoredValue& a = m_rows[rowAt[i]].values[c];
            const StoredValue& b = m_rows[rowAt[i + 1]].values[c];
            // A pair for which compareStored() gives no order passes.
            if (const auto order = Rules::compareStored(a, b); order && *order * sign > 0)
                byStored = false;
            // NULL comes before anything else, whatever text stands for it in the grid; `sign`
            // turns this round for a descending sort.
            const int shownOrder = a.isNull() != b.isNull() ? (a.isNull() ? -1 : 1)
                                                           : m_shown[i][c].compare(m_shown[i + 1][c]);
            if (shownOrder * sign > 0)
                byShown = false;
        }
        if (!byStored && !byShown) {
            QStringList column;
            for (int i = 0; i < count; ++i)
                column << oracleQuoted(m_shown[i][c]);
            return QStringLiteral("the grid is not sorted by %1 (%2): %3")
                .arg(oracleQuoted(m_grid.titles[c]), m_grid.descending ? QStringLiteral("descending") : QStringLiteral("ascending"),
                     column.join(QStringLiteral(", ")));
        }
    }
    // The request ends here even if the order was not looked at, so it does not carry over to a
    // later act.
    m_checkSort = false;
    for (int i = 0; i < count; ++i) {
        if (rowAt[i] < 0) {
            m_positions << QList<int>{}; // a stale row: RuleStaleRow
            continue;
        }
        // The paired row goes first, as planEdit() takes its current value from there; the other
        // rows that look the same follow. One entry per place keeps m_positions in step with
        // m_shown.
        QList<int> candidates{rowAt[i]};
        for (const int row : fits[i])
            if (row != rowAt[i])
                candidates << row;
        m_positions << candidates;
    }
    return {};
}

} // namespace GridUserModel
