#pragma once

#include "FilterRowTemplate.h"

#include <QList>
#include <QString>

// The rows of a FilterRowsEditor as a value, to put them away and bring them back: the
// combination of the compound row (when there is one) and one condition per row below it.
struct FilterRowsPredicate
{
    struct Condition
    {
        QString keyPath;
        FilterRowTemplate::Operator op = FilterRowTemplate::Operator::EqualTo;
        QString value;

        friend bool operator==(const Condition&, const Condition&) = default;
    };

    bool hasCompound = false;
    FilterRowTemplate::CompoundType compoundType = FilterRowTemplate::CompoundType::And;
    QList<Condition> conditions;

    friend bool operator==(const FilterRowsPredicate&, const FilterRowsPredicate&) = default;
};
