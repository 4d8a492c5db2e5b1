/*
 * Builds INSERT text from a flat list of cells in three stages. Consecutive cells with the same
 * row number become one value list, value lists with the same column text are gathered into a
 * group, and each group is written out in batches. The values and names come from the caller's two
 * functions, and everything else is kept in local variables.
 */
#include "SQLCopyAsInsertHelper.h"

#include "VTFormat.h"

#include <QHash>

namespace {

const QString LineBreak = QStringLiteral("\r\n");

struct Group
{
    QString columns;
    QStringList rows;
};

} // namespace

QString SQLCopyAsInsertHelper::literalText(const QVariant& literal)
{
    if (!literal.isValid() || literal.isNull())
        return QStringLiteral("NULL");
    return literal.toString();
}

QString SQLCopyAsInsertHelper::tableText(const QString& tableName, const QuoteIdentifier& quote)
{
    // Returned before quoting, so the placeholder appears exactly as it is and not as a quoted
    // identifier.
    if (tableName.isEmpty())
        return UnnamedTable;
    return quote ? quote(tableName) : tableName;
}

QString SQLCopyAsInsertHelper::generateBatchInsertStatement(const QList<VTRowAndCol>& cells, const QString& tableName,
                                                            const QStringList& headerNames,
                                                            const EscapeObject& escapeObject,
                                                            const QuoteIdentifier& quote) const
{
    QList<Group> groups;
    // Maps a column list to its index in groups. The list keeps the order of first appearance,
    // which the hash alone would lose.
    QHash<QString, qsizetype> groupOfColumns;
    QStringList values;
    QStringList columns;
    qint64 currentRow = -1;
    bool haveRow = false;

    // Files the finished row under its column list. The joined names serve both as the key and as
    // the text of the INSERT head, so rows selecting a, b and rows selecting only a land in
    // different groups.
    auto flush = [&] {
        if (values.isEmpty())
            return;
        const QString key = columns.join(QLatin1String(", "));
        auto found = groupOfColumns.constFind(key);
        if (found == groupOfColumns.constEnd()) {
            found = groupOfColumns.insert(key, groups.size());
            groups.append({key, {}});
        }
        groups[found.value()].rows.append(values.join(QLatin1String(", ")));
    };

    for (const VTRowAndCol& cell : cells) {
        // A change of row number ends the row, so a row's cells must be adjacent: row numbers 0,
        // 1, 0 would give three value lists. haveRow marks the first cell whatever its row number
        // is.
        if (!haveRow || cell.row() != currentRow) {
            flush();
            values.clear();
            columns.clear();
            currentRow = cell.row();
            haveRow = true;
        }
        values.append(literalText(escapeObject ? escapeObject(cell.row(), cell.col()) : QVariant()));
        // A column without a title gets an empty name, which keeps names and values equal in
        // number.
        const QString header = cell.col() >= 0 && cell.col() < headerNames.size() ? headerNames.at(cell.col()) : QString();
        columns.append(quote ? quote(header) : header);
    }
    // The loop flushes only when the next row begins, so the last row would be lost without this
    // call.
    flush();

    const QString table = tableText(tableName, quote);
    QStringList groupTexts;
    for (const Group& group : std::as_const(groups)) {
        QStringList batches;
        // With 2500 rows, first takes 0, 1000 and 2000, giving batches #1 to #3, the last with 500
        // rows. Numbering starts again at 1 for each group.
        for (qsizetype first = 0; first < group.rows.size(); first += BatchSize) {
            const qsizetype last = std::min(group.rows.size(), first + BatchSize);
            QString text = vtFormat("-- Insert batch #%ld", qint64(first / BatchSize + 1)) + LineBreak
                           + vtFormat("INSERT INTO %@ (%@) VALUES", table, group.columns) + LineBreak;
            for (qsizetype i = first; i < last; ++i) {
                text += QLatin1Char('(') + group.rows.at(i) + QLatin1Char(')');
                text += i + 1 < last ? QLatin1Char(',') + LineBreak : QStringLiteral(";");
            }
            batches.append(text);
        }
        groupTexts.append(batches.join(LineBreak + LineBreak));
    }
    return groupTexts.join(LineBreak + LineBreak);
}
