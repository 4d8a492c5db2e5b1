#pragma once

#include "VTQueryDetails.h"
#include "VTRange.h"

#include <QList>
#include <QString>

class DatabaseConnectionDetails;

// Which statements a query tab's run executes. Pure: it works on a copy of the editor
// taken on the GUI thread, so the run's queue can choose without reading a widget.
class QueryStatementChoice
{
public:
    // What a run takes from the editor: its text, its selection and the execution
    // style in force (0 runs everything, any other value the statement at the caret).
    struct EditorSnapshot
    {
        QString text;
        VTRange selection;
        quint64 executionStyle = 0;
    };

    // The statements of `snapshot` a run executes: those of the selection when there is
    // one, else all of the text (style 0) or the one at the caret. Ranges and line
    // offsets refer to the whole text. Any thread.
    [[nodiscard]] static QList<VTQueryDetails> queriesToExecute(const EditorSnapshot& snapshot,
                                                                const DatabaseConnectionDetails& details);
    // The one statement of `queries` that the caret at `caret` of a text of `textLength`
    // characters stands for: the last one at the end of the text, else the first that
    // holds the caret or starts after it (a statement of no length at the caret gives the
    // one before it, or the last when it is the first), else the last; -1 for none.
    [[nodiscard]] static qsizetype statementIndexAtCaret(const QList<VTQueryDetails>& queries, qsizetype caret,
                                                         qsizetype textLength);
    // The text a run of `queries` sends: from the first statement's start to the last
    // one's end; null when there is nothing to run.
    [[nodiscard]] static QString runText(const QString& text, const QList<VTQueryDetails>& queries);
};
