#pragma once
// What a user can do to the grids of a document window, and what they read there: the only
// door through which the user-side grid model (GridUserModel) reaches the program. The
// model's generator and oracle know nothing else of the program; a driver does these
// things through the real window (clicks, keys, sheets) and reports what the user saw.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace GridUserModel {

// Where an edit is typed.
enum class EditWay
{
    CellEditor,   // double-click (or Return) on the cell, type, Return
    ValuePopover, // the cell's value popover, text typed there, then applied
    EditRowSheet, // the edit-row sheet of the row, the field changed, then OK
};

// What came of one act of the user.
struct Outcome
{
    enum class Kind
    {
        Done,     // taken without a word
        Refused,  // an alert or a message said it was not done
        ReadOnly, // the cell could not be edited at all (and the window said why)
    };
    Kind kind = Kind::Done;
    QString words; // the alert's or the message's text, where there was one
    bool askedForValues = false; // "+" opened the row sheet to ask for the new row's values
};

class GridUserDriver
{
public:
    virtual ~GridUserDriver() = default;

    // A document window opened afresh on the file at `path`, the process's local time zone
    // being `timeZone` (an Olson name such as "Europe/Berlin"; "UTC" included).
    virtual void open(const QString& path, const QByteArray& timeZone) = 0;
    // Closes the window; the program saves as it does when a window closes.
    virtual void close() = 0;

    // The preference "Show timestamps as dates" switched on or off (it may be switched with
    // the window open; the grids then show the values again).
    virtual void setShowTimestampsAsDates(bool on) = 0;

    // The Data tab showing the table or view of this name, picked in the database tree.
    virtual void showTable(const QString& name) = 0;
    // The Query tab running this one statement; its result grid becomes the current grid.
    virtual void runQuery(const QString& sql) = 0;

    // The current grid as the user reads it: its column titles, and each row's cell texts
    // in the order the grid shows them.
    virtual QStringList columnTitles() = 0;
    virtual int rowCount() = 0;
    virtual QStringList shownRow(int row) = 0;

    // The user's acts on the current grid. Rows and columns count from 0 as shown.
    virtual Outcome editCell(int row, int column, const QString& typed, EditWay way) = 0;
    // The row selected and "−" pressed (Data tab only).
    virtual Outcome deleteRow(int row) = 0;
    // "+" pressed, then the new row's cells typed in order (an empty text leaves a cell as
    // the program fills it) (Data tab only).
    virtual Outcome addRow(const QStringList& typed) = 0;
    // A click on the column's title: the grid sorted by it, ascending on the first click,
    // descending on the second.
    virtual void sortBy(int column) = 0;

    // File > Save, then another program runs `sql` on the file the document was opened
    // from, then the document reads the file again (what a user does when told the file
    // changed and choosing to read it again).
    virtual void outsideChange(const QString& sql) = 0;
    // File > Save.
    virtual void save() = 0;

    // A path a second connection may open read-only to see what the document holds now
    // (its working copy), with nothing pending in the window.
    virtual QString databaseToRead() = 0;
};

} // namespace GridUserModel
