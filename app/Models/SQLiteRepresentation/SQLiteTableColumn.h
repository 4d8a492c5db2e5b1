#pragma once

#include "SQLNameForQueryObject.h"
#include "SQLiteSchemaFacts.h"

#include <QVariant>

#include <memory>
#include <optional>

class SQLiteTable;

// One column of a table or view.
class SQLiteTableColumn : public SQLNameForQueryObject
{
public:
    // Why a generated column's cells cannot be edited; "%@" is the column's name.
    static inline const QString GeneratedColumnMessage = QStringLiteral(
        "The column %@ is generated: SQLite computes its values from the other columns, so they cannot be edited.");
    // The reason for this column, where it is generated; empty otherwise.
    [[nodiscard]] QString readOnlyReason() const;

    // The model of a column as a schema load read it, held by `table`.
    [[nodiscard]] static std::shared_ptr<SQLiteTableColumn> columnWithFacts(const SQLiteSchemaFacts::Column& facts,
                                                                           const std::shared_ptr<SQLiteTable>& table);

    [[nodiscard]] QString nameForQuery() const override;

    // Not updatable from the data grid: key and AUTOINCREMENT columns.
    [[nodiscard]] bool canBeUpdated() const;

    // The text under which the data tab shows and copies a cell value: numbers in
    // decimal, text as is, a 16-byte blob with the UUID version bit set as an
    // upper-case UUID, other blobs by their description.
    [[nodiscard]] static QString displayForValue(const QVariant& value);

    [[nodiscard]] QString description() const;

    // The table that holds the column (not owned).
    [[nodiscard]] std::shared_ptr<SQLiteTable> parentTable() const { return m_parentTable.lock(); }
    void setParentTable(const std::shared_ptr<SQLiteTable>& table) { m_parentTable = table; }

    // Without quotes.
    [[nodiscard]] const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // The type name of the declared type, without its size.
    [[nodiscard]] const QString& dataType() const { return m_dataType; }
    void setDataType(const QString& dataType) { m_dataType = dataType; }
    // "10" or "10,200"; none when the type has no size, empty for "()".
    [[nodiscard]] const std::optional<QString>& dataTypeLength() const { return m_dataTypeLength; }
    void setDataTypeLength(const std::optional<QString>& length) { m_dataTypeLength = length; }
    [[nodiscard]] const QString& collation() const { return m_collation; }
    void setCollation(const QString& collation) { m_collation = collation; }
    [[nodiscard]] bool isPrimaryKey() const { return m_isPrimaryKey; }
    void setIsPrimaryKey(bool value) { m_isPrimaryKey = value; }
    [[nodiscard]] bool isForeignKey() const { return m_isForeignKey; }
    void setIsForeignKey(bool value) { m_isForeignKey = value; }
    [[nodiscard]] bool allowsNulls() const { return m_allowsNulls; }
    void setAllowsNulls(bool value) { m_allowsNulls = value; }
    // The default as SQLite reports it; none when the column has no default.
    [[nodiscard]] const std::optional<QString>& defaultValue() const { return m_defaultValue; }
    void setDefaultValue(const std::optional<QString>& value) { m_defaultValue = value; }
    [[nodiscard]] bool autoIncrement() const { return m_autoIncrement; }
    void setAutoIncrement(bool value) { m_autoIncrement = value; }
    // The column definition itself carries UNIQUE.
    [[nodiscard]] bool isIndividuallyUnique() const { return m_isIndividuallyUnique; }
    void setIsIndividuallyUnique(bool value) { m_isIndividuallyUnique = value; }
    // Computed by SQLite (GENERATED ALWAYS AS): never written by INSERT or UPDATE.
    [[nodiscard]] bool isGenerated() const { return m_isGenerated; }
    void setIsGenerated(bool value) { m_isGenerated = value; }

private:
    std::weak_ptr<SQLiteTable> m_parentTable;
    QString m_name;
    QString m_dataType;
    std::optional<QString> m_dataTypeLength;
    QString m_collation;
    bool m_isPrimaryKey = false;
    bool m_isForeignKey = false;
    bool m_allowsNulls = false;
    std::optional<QString> m_defaultValue;
    bool m_autoIncrement = false;
    bool m_isIndividuallyUnique = false;
    bool m_isGenerated = false;
};
