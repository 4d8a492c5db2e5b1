#pragma once

#include <QString>

// The result grid as its engine companion sees it.
class ResultSetViewControllerHelperDelegate
{
public:
    virtual ~ResultSetViewControllerHelperDelegate() = default;
    // The key columns of the table the statement reads are known (schema may be null).
    virtual void loadedPrimaryKeysForTable(const QString& table, const QString& schema) = 0;
    virtual void resultDetailsAvailable() = 0;
};
