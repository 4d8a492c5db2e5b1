#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class SQLNameForQueryObject;

// One node of the database tree: a section ("Tables", "Views", "System Tables") without
// data, a table or view whose data is its SQLiteTable, or a column whose data is its
// SQLiteTableColumn. Knows nothing of the database; the tree fills it.
class SourceListItem
{
public:
    // Makes the children (see setChildrenMaker).
    using ChildrenMaker = std::function<QList<std::shared_ptr<SourceListItem>>()>;
    // Makes the child at a position from what it represents (see setChildrenOneByOne).
    using ChildMaker = std::function<std::shared_ptr<SourceListItem>(const std::shared_ptr<SQLNameForQueryObject>&)>;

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
    [[nodiscard]] const QList<std::shared_ptr<SourceListItem>>& children() const;
    void setChildren(const QList<std::shared_ptr<SourceListItem>>& children);
    // Children made when they are first asked for: `count` of them, by `make`. A schema of thousands of tables has tens of thousands of columns, of which a
    // tree shows the few of the tables the user opens; their items wait until then.
    // Setting children drops the maker. Main thread only.
    void setChildrenMaker(qsizetype count, ChildrenMaker make);
    // Children made one at a time, each when it is first asked for, from what each
    // represents (`data`, known from the start). A section of a schema of thousands of
    // tables needs the items of the few rows the user works with, not one per table.
    // children() makes them all. Setting children drops the maker. Main thread only.
    void setChildrenOneByOne(const QList<std::shared_ptr<SQLNameForQueryObject>>& data, ChildMaker make);
    // The child at `position` (below childCount()), made now if it is not yet.
    [[nodiscard]] const std::shared_ptr<SourceListItem>& childAt(qsizetype position) const;
    // The child at `position` if it is made, else null.
    [[nodiscard]] const std::shared_ptr<SourceListItem>& madeChildAt(qsizetype position) const;
    // What the child at `position` represents, without making it.
    [[nodiscard]] std::shared_ptr<SQLNameForQueryObject> childData(qsizetype position) const;
    // Counts the changes of the children (setChildren and the makers), so that a view can
    // tell that they are other children without making them.
    [[nodiscard]] quint64 childrenGeneration() const { return m_childrenGeneration; }
    // How many children the item has, without making them.
    [[nodiscard]] qsizetype childCount() const;
    // Whether the children are still to be made.
    [[nodiscard]] bool hasChildrenToMake() const { return bool(m_childrenMaker) || bool(m_oneByOne); }
    // The represented schema object, shared with the schema it came from.
    [[nodiscard]] const std::shared_ptr<SQLNameForQueryObject>& data() const { return m_data; }
    void setData(std::shared_ptr<SQLNameForQueryObject> data) { m_data = std::move(data); }

    [[nodiscard]] bool hasBadge() const { return m_badgeValue != -1; }
    [[nodiscard]] bool hasChildren() const { return childCount() > 0; }
    [[nodiscard]] bool hasIcon() const { return !m_icon.isNull(); }

    // "<SourceListItem: 0x… | identifier = … | title = … >".
    [[nodiscard]] QString description() const;

private:
    QString m_title;
    QString m_identifier;
    QIcon m_icon;
    qint64 m_badgeValue = -1;
    mutable QList<std::shared_ptr<SourceListItem>> m_children;
    std::shared_ptr<SQLNameForQueryObject> m_data;
    mutable ChildrenMaker m_childrenMaker;
    qsizetype m_madeChildCount = 0;
    // The children made one by one: their data and their maker; m_children holds the
    // children made so far, the others null (empty until the first is made).
    struct OneByOne
    {
        QList<std::shared_ptr<SQLNameForQueryObject>> data;
        ChildMaker make;
    };
    mutable std::unique_ptr<OneByOne> m_oneByOne;
    quint64 m_childrenGeneration = 0;
};
