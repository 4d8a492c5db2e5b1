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

// The engine-specific companion of one result grid: key discovery, how an edited cell
// is written back, how rows are deleted and how a cell is edited. Engines subclass it;
// their connection details create it.
class ResultSetViewControllerHelper
{
public:
    // Data-type codes of a cell.
    enum DataType { PlainValue = 0, Text = 1, DateTime = 2, Xml = 5, Enumeration = 6 };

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

    virtual void beginLoadingPrimaryKeys();
    [[nodiscard]] virtual std::optional<QStringList> primaryKeyColumnNames();
    [[nodiscard]] virtual int dataTypeForTableColumn(const QString& column, const QVariant& object);
    [[nodiscard]] virtual std::shared_ptr<VTQueryLoader> createQueryLoaderForDeleteFromTable(
        const QString& table, const QStringList& columns, const QList<QVariantList>& data);
    [[nodiscard]] virtual QString updateQueryForTable(const QString& table, const QString& schema,
                                                      const QString& setClause, const QString& whereClause);
    [[nodiscard]] virtual std::shared_ptr<VTEnumHelper> enumDetailsForColumn(const QString& column);

    virtual void close();

private:
    QString m_localDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QString m_executedQuery;
    VTDatabaseResultSet* m_resultSet = nullptr;
    std::shared_ptr<DatabaseConnectionDetails> m_details;
    ResultSetViewControllerHelperDelegate* m_delegate = nullptr;
};
