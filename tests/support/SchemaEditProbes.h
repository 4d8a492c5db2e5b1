#pragma once
// Statements that make a file's triggers fire and its constraints and foreign-key actions
// act: for every table an INSERT or two, UPDATEs (keys too, for ON UPDATE CASCADE chains)
// and a DELETE, and the same on every view (for its INSTEAD OF triggers), with values of
// every storage class, NULL, values already there (for UNIQUE) and keys of parent tables.
// Rows are picked by their values, never by rowid. Made from one file's schema and run on
// two, their effects are compared.

#include "SchemaEditSnapshot.h"

namespace SchemaEditOracle {

class SchemaEditProbes
{
public:
    static QStringList make(const QString& path, quint64 seed);
    // Runs the probes with foreign keys enforced, each on its own; the outcome of each, then
    // the rows of every table ("after probes: ...").
    static Facts run(const QString& path, const QStringList& probes);
};

} // namespace SchemaEditOracle
