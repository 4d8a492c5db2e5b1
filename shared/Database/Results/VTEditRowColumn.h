#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// One column of the edit-row sheet.
struct VTEditRowColumn
{
    QString columnName;
    // The declared default as the schema gives it; an invalid QVariant when there is none.
    QVariant columnDefaultValue;
    // The value the row will get: nullopt while nothing is set (a new row's untouched
    // column shows its default), an invalid QVariant for NULL.
    std::optional<QVariant> columnCurrentValue;
    bool isPrimaryKey = false;
    // Filled by the database (auto increment): shown as "<auto increment>" and not editable.
    bool isIdentity = false;
    // Computed by the database from the other columns (a generated column): shown with its
    // value, never edited or written.
    bool isComputed = false;
    qint32 isBinary = 0;
    // Set by the sheet when the user changes the value; engines write only these.
    bool hasBeenModified = false;
};
