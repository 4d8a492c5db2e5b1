#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <memory>

class SQLNameForQueryObject;

// One node of the database tree: a section ("Tables", "Views", "System Tables") without
// data, a table or view whose data is its SQLiteTable, or a column whose data is its
// SQLiteTableColumn. Knows nothing of the database; the tree fills it.
class SourceListItem
{
public:
    SourceListItem() = default;

    [[nodiscard]] static std::shared_ptr<SourceListItem> itemWithTitle(const QString& title, const QString& identifier,
                                                                      const QIcon& icon = QIcon());

    [[nodiscard]] const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    [[nodiscard]] const QString& identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }
    [[nodiscard]] const QIcon& icon() const { return m_icon; }
    void setIcon(const QIcon& icon) { m_icon = icon; }
    // A count shown beside the item; -1 shows none.
    [[nodiscard]] qint64 badgeValue() const { return m_badgeValue; }
    void setBadgeValue(qint64 value) { m_badgeValue = value; }
    // The list is a value: changing the list given here later leaves the item as it is.
    [[nodiscard]] const QList<std::shared_ptr<SourceListItem>>& children() const { return m_children; }
    void setChildren(const QList<std::shared_ptr<SourceListItem>>& children) { m_children = children; }
    // The represented schema object, shared with the schema it came from.
    [[nodiscard]] const std::shared_ptr<SQLNameForQueryObject>& data() const { return m_data; }
    void setData(std::shared_ptr<SQLNameForQueryObject> data) { m_data = std::move(data); }

    [[nodiscard]] bool hasBadge() const { return m_badgeValue != -1; }
    [[nodiscard]] bool hasChildren() const { return !m_children.isEmpty(); }
    [[nodiscard]] bool hasIcon() const { return !m_icon.isNull(); }

    // "<SourceListItem: 0x… | identifier = … | title = … >".
    [[nodiscard]] QString description() const;

private:
    QString m_title;
    QString m_identifier;
    QIcon m_icon;
    qint64 m_badgeValue = -1;
    QList<std::shared_ptr<SourceListItem>> m_children;
    std::shared_ptr<SQLNameForQueryObject> m_data;
};
