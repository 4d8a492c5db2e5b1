#pragma once
// Seeded user sequences over the grids: a starting file (GridUserScenario) and the user's
// steps. A step holds only its kind and a few random numbers; what it does (which row,
// which column, what is typed) is drawn when it runs, from what the grid then shows, so a
// sequence with steps left out still runs: that is how a difference is shrunk.

#include "GridUserScenario.h"

#include <QList>
#include <QString>

#include <array>

namespace GridUserModel {

enum class StepKind
{
    ShowObject,     // a table or view picked in the tree: the Data tab
    RunQuery,       // SELECT * or some columns of one table: the Query tab
    EditCell,       // a cell typed by the cell editor, the value popover or the edit-row sheet
    DeleteRow,      // a row selected and "−"
    AddRow,         // "+" and the new row's cells typed
    SortBy,         // a click on a column's title
    SwitchDates,    // "Show timestamps as dates" switched
    Save,           // File > Save
    OutsideChange,  // another program changes the file; the document reads it again
    Reopen,         // the window closed and the file opened again, perhaps in another zone
};

struct Step
{
    StepKind kind = StepKind::ShowObject;
    std::array<quint32, 6> draws{};
};

struct Sequence
{
    quint64 seed = 0;
    Scenario scenario;
    QList<Step> steps;
};

class Generator
{
public:
    // The sequence of `seed`: 12 to `maxSteps` steps, the first showing a table, a view or a
    // query. With a focus on the second catalogue, edits, deletes and "+" come more often.
    static Sequence sequence(quint64 seed, int maxSteps = 28, Focus focus = Focus::Catalogue);
};

} // namespace GridUserModel
