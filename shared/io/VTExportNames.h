#pragma once

#include <QStringList>

// Names for the fields of an exported row (XML attributes, JSON keys) that are one to
// one with the columns, so that no column's value takes the place of another's.
class VTExportNames
{
public:
    VTExportNames() = delete;

    // `names` with each repeat made distinct: a name's first column keeps it, and each
    // later column of the same name takes the name with "_2", "_3" ... appended, the
    // first such that no other column has (as given or as made here). Names are
    // compared exactly, as XML and JSON compare them.
    [[nodiscard]] static QStringList distinct(const QStringList& names);
};
