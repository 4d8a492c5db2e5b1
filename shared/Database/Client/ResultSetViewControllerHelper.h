#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class DatabaseConnectionDetails;
class ResultSetViewControllerHelperDelegate;
class VTDatabaseResultSet;
class VTEnumHelper;
class VTQueryLoader;
class VTResultRows;

// The engine-specific companion of one result grid: key discovery, how an edited cell
// is written back, how rows are deleted and how a cell is edited. Engines subclass it;
// their connection details create it.
class ResultSetViewControllerHelper
{
public:
    // Data-type codes of a cell.
    enum DataType { PlainValue = 0, Text = 1, DateTime = 2, Xml = 5, Enumeration = 6 };
    // The kind of cell a column shows. The grid makes the cell itself, so that this
    // engine side stays free of widgets.
    enum class CellKind { DisclosureText, PopUpButton };

    // Binary data longer than this is cut where the display may shorten it.
    static constexpr qsizetype TruncatedBinaryBytes = 1024;
    static inline const QString DateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

    explicit ResultSetViewControllerHelper(const std::shared_ptr<DatabaseConnectionDetails>& details);
    virtual ~ResultSetViewControllerHelper();

    [[nodiscard]] const QString& executedQuery() const { return m_executedQuery; }
    void setExecutedQuery(const QString& query) { m_executedQuery = query; }
    // Not owned: the grid and the run keep the record alive.
    [[nodiscard]] VTDatabaseResultSet* resultSet() const { return m_resultSet; }
    void setResultSet(VTDatabaseResultSet* resultSet) { m_resultSet = resultSet; }
    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& databaseConnectionDetails() const { return m_details; }
    void setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details);
    [[nodiscard]] ResultSetViewControllerHelperDelegate* delegate() const { return m_delegate; }
    void setDelegate(ResultSetViewControllerHelperDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] const QString& localDateFormat() const { return m_localDateFormat; }

    // An editable disclosure text cell for every column unless an engine has a column
    // with a fixed choice.
    [[nodiscard]] virtual CellKind cellForColumnIndex(qsizetype column) const;
    // The choices of a pop-up column; none by default.
    [[nodiscard]] virtual QStringList popupTitlesAtIndex(qsizetype column) const;
    // The value stored after the user edited a cell of the column; unchanged by default.
    [[nodiscard]] virtual QVariant processSetObject(const QVariant& value, qsizetype column) const;
    // The text of one cell of `data` by the display rule (stringValue). Callable from any
    // thread: it reads nothing but its arguments.
    [[nodiscard]] virtual QString stringValueForRow(qsizetype row, qsizetype column, const VTResultRows& data,
                                                    bool allowTruncate) const;
    // The display rule: a null QString for NULL or a missing value; numbers by their
    // string value; text as it is; binary data as "0x" and upper-case hexadecimal, cut
    // after TruncatedBinaryBytes bytes with "..." when truncation is allowed; dates in
    // DateFormat, local time; anything else by its text form.
    [[nodiscard]] static QString stringValue(const QVariant& value, bool allowTruncate);

    virtual void beginLoadingPrimaryKeys();
    [[nodiscard]] virtual std::optional<QStringList> primaryKeyColumnNames();
    [[nodiscard]] virtual int dataTypeForTableColumn(const QString& column, const QVariant& object);
    // The script that deletes the rows of `data` (one list a row, parallel to `columns`).
    // `columns` begin with the key columns; the grid adds the other columns it shows after
    // them, whose values the row must still hold (an engine that tells them apart compares
    // them as shownValueCondition does), so that a row changed since it was read stays.
    [[nodiscard]] virtual std::shared_ptr<VTQueryLoader> createQueryLoaderForDeleteFromTable(
        const QString& table, const QStringList& columns, const QList<QVariantList>& data);
    [[nodiscard]] virtual QString updateQueryForTable(const QString& table, const QString& schema,
                                                      const QString& setClause, const QString& whereClause);
    // The condition of a WHERE clause that key column `column` (written `escapedName`)
    // holds `value` (written `literal`): "name = literal" unless the engine's comparison
    // of the column needs more to name one row.
    [[nodiscard]] virtual QString keyCondition(const QString& column, const QString& escapedName, const QVariant& value,
                                               const QString& literal) const;
    // The condition of a WHERE clause that column `column` (written `escapedName`) of the
    // row still holds the value the grid shows, `value` (written `literal`; NULL, a blob):
    // a row changed since it was read is then not written. Empty (no condition) by default.
    [[nodiscard]] virtual QString shownValueCondition(const QString& column, const QString& escapedName,
                                                      const QVariant& value, const QString& literal) const;
    // Whether a change of one row of `table` may change other rows too, as the engine's
    // schema tells it (triggers, conflict resolution that replaces rows, cascades): the grid
    // then reads all its rows again. No by default.
    [[nodiscard]] virtual bool changeMayReachOtherRows(const QString& table, const QString& schema) const;
    [[nodiscard]] virtual std::shared_ptr<VTEnumHelper> enumDetailsForColumn(const QString& column);
    // Why the grid's column cannot be edited (a value the engine computes itself); empty
    // when it can. None by default.
    [[nodiscard]] virtual QString readOnlyReason(const QString& column) const;
    // Whether typing NULL into the column stores NULL (it allows NULL; otherwise the word
    // is stored as typed). Yes by default.
    [[nodiscard]] virtual bool allowsNull(const QString& column) const;

    virtual void close();

private:
    QString m_localDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QString m_executedQuery;
    VTDatabaseResultSet* m_resultSet = nullptr;
    std::shared_ptr<DatabaseConnectionDetails> m_details;
    ResultSetViewControllerHelperDelegate* m_delegate = nullptr;
};
