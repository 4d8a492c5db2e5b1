#pragma once

#include "VTEnumEditorEntry.h"

#include <QList>
#include <QString>

// The choices of an enumeration column, as the grid's helper answers them for the
// enumeration picker: a heading and the entries in the order they are offered.
class VTEnumHelper
{
public:
    [[nodiscard]] const QString& enumTitle() const { return m_enumTitle; }
    void setEnumTitle(const QString& title) { m_enumTitle = title; }
    [[nodiscard]] const QList<VTEnumEditorEntry>& entries() const { return m_entries; }
    void setEntries(const QList<VTEnumEditorEntry>& entries) { m_entries = entries; }

    // The index of the first entry whose value is `value`; -1 when none is.
    [[nodiscard]] qsizetype indexOfValue(const QString& value) const;

private:
    QString m_enumTitle;
    QList<VTEnumEditorEntry> m_entries;
};
