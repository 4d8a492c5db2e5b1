#pragma once

#include <QString>
#include <QVariant>

// One column of the edit-row sheet. A NULL value is an invalid QVariant.
struct VTEditRowColumn
{
    QString columnName;
    QVariant columnDefaultValue;
    QVariant columnCurrentValue;
    bool isPrimaryKey = false;
    // Shown as "auto_increment" and not editable.
    bool isIdentity = false;
    qint32 isBinary = 0;
    // Set by the sheet when the user changes the value.
    bool hasBeenModified = false;
};
