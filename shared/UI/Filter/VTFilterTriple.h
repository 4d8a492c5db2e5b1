#pragma once

#include <QString>

// One row of the filter bar as the filter logic takes it: the column's title ("Any
// Column" or a column name), the operator's title and the text typed as its value.
struct VTFilterTriple
{
    QString columnTitle;
    QString operatorTitle;
    QString valueText;

    friend bool operator==(const VTFilterTriple&, const VTFilterTriple&) = default;
};
