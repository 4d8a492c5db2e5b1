#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// What a column-mapping grid asks of its sheet, cell by cell, by column identifier; the
// sheet alone holds the mapping. "targetColumn" is the pop-up column: its value is the
// picked item's title, and an edit hands back the picked item's index (0 is "<SKIP>").
class VTImportColumnMappingDataSource
{
public:
    virtual ~VTImportColumnMappingDataSource() = default;

    [[nodiscard]] virtual int numberOfRows() const = 0;
    // A check-box column answers a bool.
    [[nodiscard]] virtual QVariant objectValue(const QString& identifier, int row) const = 0;
    virtual void setObjectValue(const QVariant& value, const QString& identifier, int row) = 0;
    [[nodiscard]] virtual bool shouldEditTableColumn(const QString& identifier, int row) const = 0;
    // Whether a check-box cell of the row can be toggled.
    [[nodiscard]] virtual bool isCheckBoxEnabled(int row) const = 0;
    // The items of the pop-up column: "<SKIP>", then the target table's column names.
    [[nodiscard]] virtual QStringList targetColumnTitles() const = 0;
};
