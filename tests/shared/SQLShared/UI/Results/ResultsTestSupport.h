#pragma once

#include "QueryTabResultsViewController.h"
#include "QueryTabResultsViewControllerDelegate.h"
#include "VTDatabaseResultSet.h"
#include "VTDatabaseResultSetHelper.h"

#include <QList>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <memory>

// Records as an engine leaves them, and an owner of the results area that records what
// the area tells it.
namespace ResultsTestSupport {

// A SELECT's record with `rowCount` rows of (n, "row n"), at zero-based editor `line`.
std::shared_ptr<VTDatabaseResultSet> selectRecord(int rowCount, qsizetype line, VTRange range, bool finished = true);
// A statement without result columns, with one summary line.
std::shared_ptr<VTDatabaseResultSet> updateRecord(const QString& summary, qsizetype line, VTRange range,
                                                  bool finished = true);
// Rows of (n, "row n") for n from 0.
VTDatabaseResultSet::Rows numberedRows(int count);

class RecordingOwner : public QueryTabResultsViewControllerDelegate
{
public:
    void horizontalRuler(VTHorizontalResizer*, QPointF point) override { drags.append(point); }
    void collapseResults() override { calls.append(QStringLiteral("collapse")); }
    void expandResults() override { calls.append(QStringLiteral("expand")); }
    void queryTabResultsViewControllerRequrestsHighlightRange(QueryTabResultsViewController*, VTRange range) override
    {
        highlighted.append(range);
    }
    std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetails() override { return nullptr; }

    QStringList calls;
    QList<VTRange> highlighted;
    QList<QPointF> drags;
};

// The Messages text with paragraphs as "\n".
QString messagesText(const QueryTabResultsViewController& area);
// The text of every anchor of the Messages text with its href, in order.
QList<QPair<QString, QString>> messageLinks(const QueryTabResultsViewController& area);
// The foreground colour of the Messages text at the first occurrence of `text`.
QColor messageColorAt(const QueryTabResultsViewController& area, const QString& text);

} // namespace ResultsTestSupport
