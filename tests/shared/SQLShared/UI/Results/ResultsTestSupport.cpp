/*
 * Builds result records in chosen states and reads the Messages view back as plain text, links and
 * colours. The readers take the document as it is at that moment, so a caller has to pump pending
 * updates first.
 */
#include "ResultsTestSupport.h"

#include <QTextCursor>

namespace ResultsTestSupport {

VTDatabaseResultSet::Rows numberedRows(int count)
{
    VTDatabaseResultSet::Rows rows;
    for (int n = 0; n < count; ++n)
        rows.append(QVariantList{qint64(n), QStringLiteral("row %1").arg(n)});
    return rows;
}

std::shared_ptr<VTDatabaseResultSet> selectRecord(int rowCount, qsizetype line, VTRange range, bool finished)
{
    auto record = std::make_shared<VTDatabaseResultSet>();
    record->setExecutedQuery(QStringLiteral("SELECT n, name FROM t"));
    record->setCalculatedLineNumber(line);
    record->setQueryTextRange(range);
    record->setColumnNames(QStringList{QStringLiteral("n"), QStringLiteral("name")});
    // An unfinished SELECT has its columns but no rows or message, so rowCount is ignored and the
    // caller fills it in later.
    if (finished) {
        record->setRows(numberedRows(rowCount));
        // Only a count of 1 drops the s: 1 gives 1 result. and 0 gives 0 results.
        record->setMessages({VTAttributedString::plain(
            QStringLiteral("%1 result%2.").arg(rowCount).arg(rowCount == 1 ? "" : "s"))});
        record->setFinished(true);
    }
    return record;
}

std::shared_ptr<VTDatabaseResultSet> updateRecord(const QString& summary, qsizetype line, VTRange range, bool finished)
{
    auto record = std::make_shared<VTDatabaseResultSet>();
    record->setExecutedQuery(QStringLiteral("UPDATE t SET n = n"));
    record->setCalculatedLineNumber(line);
    record->setQueryTextRange(range);
    record->setNumberOfRowsAffected(3);
    // Set even on an unfinished record, so tests can check that its message is held back.
    record->setMessages({VTAttributedString::plain(summary)});
    record->setFinished(finished);
    return record;
}

QString messagesText(const QueryTabResultsViewController& area)
{
    return area.resultsMessageTextView()->document()->toPlainText();
}

QList<QPair<QString, QString>> messageLinks(const QueryTabResultsViewController& area)
{
    QList<QPair<QString, QString>> links;
    const QTextDocument* document = area.resultsMessageTextView()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A fragment is a run of one character format, so a link is one entry as long as its
            // format is uniform.
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor())
                links.append({fragment.text(), fragment.charFormat().anchorHref()});
        }
    }
    return links;
}

QColor messageColorAt(const QueryTabResultsViewController& area, const QString& text)
{
    QTextDocument* document = area.resultsMessageTextView()->document();
    const QTextCursor found = document->find(text);
    // Text that is not found gives an invalid colour.
    if (found.isNull())
        return {};
    QTextCursor at(document);
    // A cursor reports the format of the character before it, so it must stand one past the start
    // of the match.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat().foreground().color();
}

} // namespace ResultsTestSupport
