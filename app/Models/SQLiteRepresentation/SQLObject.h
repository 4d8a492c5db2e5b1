#pragma once

#include "SQLNameForQueryObject.h"

// A schema object that the user sees in lists and can drop.
class SQLObject : public SQLNameForQueryObject
{
public:
    // The object's label in lists and sheets.
    [[nodiscard]] virtual QString displayName() const;
    // The statement that drops the object.
    [[nodiscard]] virtual QString generateDrop() const;
    [[nodiscard]] QString nameForQuery() const override;
};
