#pragma once
// The oracle of the user-side grid model: plain SQL on a second file, a copy of the starting
// file. It keeps its own mirror of the current grid, row for row, as the stored identity of
// each row in the second file (the rowid, the key of a WITHOUT ROWID table, all the values of
// a view's row); it predicts the texts a user must read from the stored values (GridUserRules),
// applies the change the user meant to the second file, predicts refusals, and after every
// step compares the grid with the prediction and every base table of the document's file
// with the second file, value for value with storage classes.
//
// Rules of what may happen (beside the texts of GridUserRules):
//   RuleRowIdentity      an edit or a delete changes the stored row the grid shows at that
//                        place; where rows show the very same texts, any one of them.
//   RuleEditOneColumn    an edit writes the edited column only (UPDATE OF triggers of other
//                        columns stay quiet); triggers and cascades act as SQLite makes them.
//   RuleAmbiguousKey     where the stored key of the row (a table without key: all its values,
//                        or the values of a UNIQUE index) matches more than one row, a refusal
//                        with nothing changed is right too.
//   RuleViewRow          a view's row is named by all its stored values; where they match more
//                        than one row of the view, the edit or delete is refused before anything
//                        runs; a view without an INSTEAD OF trigger for the act refuses it or is
//                        read-only.
//   RuleNotEditable      BLOB cells, generated columns, the Query tab's key columns, and every
//                        cell of a Query grid whose table has no declared key or whose result
//                        lacks a key column, are read-only (or the edit is refused), nothing
//                        changed. Through the edit-row sheet, an INTEGER PRIMARY KEY and the
//                        Query tab's key columns may be read-only or edited; the value popover
//                        may not open on a value that is not text (read-only).
//   RuleRefused          what SQLite refuses (a constraint, a STRICT type, a clash of keys) is
//                        refused with nothing changed.
//   RuleKeyRefusalNamesColumn (where Options::keyRefusalNamesColumn) where SQLite refuses an
//                        edit of an INTEGER PRIMARY KEY for its type (a text that is no integer,
//                        the empty text), the alert names the column.
//   RuleAddRow           "+" with typed cells gives one new row holding the typed values and,
//                        for cells left empty, the column's default, else NULL; written as one
//                        INSERT, or (in a table with a rowid) as a blank INSERT and one UPDATE
//                        per typed cell. Where SQLite refuses that row: refused, nothing
//                        changed. Where a typed cell is refused after the blank INSERT (SQLite
//                        refuses its UPDATE, or the text is no date where the column takes
//                        dates): refused, and the blank row stays holding exactly the cells
//                        typed before that one (the grid shows it, RuleGridShowsFile).
//   RuleAllDefaultsAdd   "+" on a table whose every column has a default (or is the INTEGER
//                        PRIMARY KEY, or is generated) adds the row at once, as SQLite takes
//                        INSERT ... DEFAULT VALUES: the row sheet is not asked for.
//   RuleGridShowsFile    after every step the grid shows every row its table, view or query
//                        holds in the file now (trigger and cascade effects included, rows
//                        SQLite deleted or put in by REPLACE conflict resolution too); the
//                        order of an unsorted grid is not judged.
//   RuleStaleRow         (where Options::staleRowsAllowed) the grid may also show rows the
//                        file no longer holds; an edit or a delete of such a row is refused
//                        (or the cell read-only) and writes nothing (typing the very text the
//                        cell shows may also write nothing without a word: RuleUnchanged).
//                        Without the option such a
//                        row breaks RuleGridShowsFile at once.
//   RuleSortOrder        right after a click on a title (ascending first, descending at the
//                        second click on the same title) and after an outside change, the rows
//                        are in order by stored value (GridUserRules::compareStored) or by the
//                        shown texts; the sort stays until another table or query is shown.
//   RuleSavedFile        after File > Save, an outside change and closing the window, the file
//                        the document came from holds what the second file holds.
//   RuleForeignKeys      foreign keys are enforced on the document's connection (an option:
//                        the driver and the oracle must agree).

#include "GridUserDriver.h"
#include "GridUserGenerator.h"
#include "GridUserRules.h"

#include <optional>

namespace GridUserModel {

// One act of the user: a step drawn in the state it meets.
struct Act
{
    StepKind kind = StepKind::ShowObject;
    QString object;     // the table or view shown or queried
    QString sql;        // the Query tab's statement, or the outside program's
    int row = -1;
    int column = -1;
    QString typed;
    EditWay way = EditWay::CellEditor;
    QStringList typedRow;
    bool datesShown = false; // the preference after SwitchDates, and at Reopen
    QByteArray zone;         // Reopen
    QString rerunQuery;      // OutsideChange, Reopen: the Query tab's statement run again
    QString reshowObject;    // Reopen: the Data tab's table or view shown again
    QString description;
};

class Oracle
{
public:
    struct Options
    {
        bool foreignKeys = true; // RuleForeignKeys
        bool staleRowsAllowed = false; // RuleStaleRow
        bool keyRefusalNamesColumn = false; // RuleKeyRefusalNamesColumn
    };

    // `secondFile` is a copy of the starting file, the model's own; `documentFile` is the
    // file the document was opened from.
    Oracle(const QString& secondFile, const QString& documentFile, const Scenario& scenario, Options options);

    // The act of `step` in the present state, or nothing when it has none here.
    std::optional<Act> resolve(const Step& step);
    // Before the driver acts: what may come of it.
    void expect(const Act& act);
    // After the driver acted: what differs from plain SQL (the outcome, the document's file,
    // the grid), or nothing.
    QString judge(const Act& act, const Outcome& outcome, GridUserDriver& driver);
    // RuleSavedFile.
    QString checkSavedFile() const;

private:
    struct Grid
    {
        bool shown = false;
        bool query = false;
        QString object;
        QString sql;
        QList<int> columns; // the object's columns, in the grid's order
        QStringList titles;
        int sortColumn = -1;
        bool descending = false;
    };
    struct Row
    {
        StoredRow handle; // rowid, key values, or (a view) all values
        StoredRow values; // the grid's columns
        QList<Rules::Shown> shown;
    };
    struct Alternative
    {
        QString label;
        QList<Outcome::Kind> kinds;
        QList<QPair<QString, StoredRow>> statements;
        Snapshot world;
    };

    const ObjectInfo* gridObject() const;
    // A table (or view) drawn for ShowObject or RunQuery: mostly one of the scenario's focus
    // objects, where it has some.
    const ObjectInfo* pickTable(quint32 draw, quint32 focusDraw, bool viewsToo) const;
    bool queryEditable() const;
    QList<Row> readRows() const;
    QString handleClause(const ObjectInfo& object, const Row& row, StoredRow* binds) const;
    bool ambiguous(const ObjectInfo& object, const Row& row) const;
    QString typedText(const Act& act, const ColumnInfo& column, quint32 pickDraw, quint32 valueDraw) const;
    QString outsideLiteral(const ColumnInfo& column, quint32 draw) const;
    std::optional<QString> outsideChange(const Step& step) const;

    void addUnchanged(const QString& label, QList<Outcome::Kind> kinds);
    void addTry(const QString& label, const QList<QPair<QString, StoredRow>>& statements, bool oneRowEach);
    void planEdit(const Act& act);
    void planDelete(const Act& act);
    void planAdd(const Act& act);
    QString checkGrid(GridUserDriver& driver);
    QString rowDescription(int position) const;
    // The grid's place an edit or a delete acts on.
    int pickRow(quint32 draw, quint32 staleDraw) const;

    Database m_db;
    Schema m_schema;
    QString m_documentFile;
    QByteArray m_zoneName;
    QTimeZone m_zone;
    bool m_datesShown = false;
    Options m_options;
    QStringList m_focusObjects;
    Grid m_grid;
    QList<Row> m_rows;               // what the file holds for the grid
    QList<QStringList> m_shown;      // what the grid showed, by place
    QList<QList<int>> m_positions;   // for each place, the rows it may stand for
    bool m_checkSort = false;
    Snapshot m_before;
    QList<Alternative> m_alternatives;
};

// "Done", "Refused", "ReadOnly" and the words, for reports.
QString outcomeText(const Outcome& outcome);
QString editWayText(EditWay way);

} // namespace GridUserModel
