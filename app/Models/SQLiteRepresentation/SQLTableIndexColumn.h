#pragma once

#include "SQLNameForQueryObject.h"

// One column of an index: it names its table column rather than pointing at it.
class SQLTableIndexColumn : public SQLNameForQueryObject
{
public:
    SQLTableIndexColumn() = default;
    SQLTableIndexColumn(QString name, QString sortMode, QString collate);

    [[nodiscard]] QString nameForQuery() const override;

    [[nodiscard]] const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // An empty text means no collation.
    [[nodiscard]] const QString& collate() const { return m_collate; }
    void setCollate(const QString& collate) { m_collate = collate; }
    // "ASC", "DESC", or empty for none.
    [[nodiscard]] const QString& sortMode() const { return m_sortMode; }
    void setSortMode(const QString& sortMode) { m_sortMode = sortMode; }

private:
    QString m_name;
    QString m_collate;
    QString m_sortMode;
};
