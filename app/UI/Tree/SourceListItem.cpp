/*
 * Keeps the children of a tree node in one of three forms: a finished list, a maker that builds
 * the whole list at the first request, or a list of data from which single children are built.
 * Each setter switches the form, drops what the other forms left and raises the generation. The
 * const readers build on demand into mutable members, so a mere read can change the item.
 */
#include "SourceListItem.h"

#include "SQLNameForQueryObject.h"
#include "VTAssert.h"
#include "VTFormat.h"

#include <utility>

std::shared_ptr<SourceListItem> SourceListItem::itemWithTitle(const QString& title, const QString& identifier,
                                                              const QIcon& icon)
{
    auto item = std::make_shared<SourceListItem>();
    item->setTitle(title);
    item->setIdentifier(identifier);
    item->setIcon(icon);
    return item;
}

const QList<std::shared_ptr<SourceListItem>>& SourceListItem::children() const
{
    if (m_childrenMaker) {
        // The maker is emptied before it runs, so it runs once at most, and a call of children()
        // from inside it does not start it again.
        m_children = std::exchange(m_childrenMaker, nullptr)();
        VT_ASSERT(m_children.size() == m_madeChildCount, "The children made are not as many as announced.");
    }
    if (m_oneByOne) {
        for (qsizetype position = 0; position < m_oneByOne->data.size(); ++position)
            (void)childAt(position);
        // Dropped only after the loop, since childAt() needs the data and the maker until the last
        // child is made. Children made earlier stay the same objects.
        m_oneByOne.reset();
    }
    return m_children;
}

void SourceListItem::setChildren(const QList<std::shared_ptr<SourceListItem>>& children)
{
    m_childrenMaker = nullptr;
    m_oneByOne.reset();
    m_madeChildCount = 0;
    m_children = children;
    ++m_childrenGeneration;
}

void SourceListItem::setChildrenMaker(qsizetype count, ChildrenMaker make)
{
    m_children.clear();
    m_oneByOne.reset();
    // Without a maker the count is 0. The test must come before the next line moves `make` away.
    m_madeChildCount = make ? count : 0;
    m_childrenMaker = std::move(make);
    ++m_childrenGeneration;
}

void SourceListItem::setChildrenOneByOne(const QList<std::shared_ptr<SQLNameForQueryObject>>& data, ChildMaker make)
{
    m_childrenMaker = nullptr;
    m_madeChildCount = 0;
    // Made at its full size with the first child: the tree shows the rows of thousands of
    // tables without their items, and most are never made.
    m_children.clear();
    m_oneByOne = std::make_unique<OneByOne>(OneByOne{data, std::move(make)});
    ++m_childrenGeneration;
}

qsizetype SourceListItem::childCount() const
{
    if (m_oneByOne)
        return m_oneByOne->data.size();
    return m_childrenMaker ? m_madeChildCount : m_children.size();
}

const std::shared_ptr<SourceListItem>& SourceListItem::childAt(qsizetype position) const
{
    if (!m_oneByOne)
        return children().at(position);
    // Filled in place: the list is made at its full size, and no copy of it is handed out
    // before every child is made (children() makes them all first).
    if (m_children.isEmpty())
        m_children = QList<std::shared_ptr<SourceListItem>>(m_oneByOne->data.size());
    std::shared_ptr<SourceListItem>& child = m_children[position];
    // A null slot marks a child not made yet, so a maker that returns null is asked again at the
    // next call.
    if (!child)
        child = m_oneByOne->make(m_oneByOne->data.at(position));
    return child;
}

const std::shared_ptr<SourceListItem>& SourceListItem::madeChildAt(qsizetype position) const
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::shared_ptr<SourceListItem> none;
    if (m_childrenMaker)
        return none;
    return position >= 0 && position < m_children.size() ? m_children.at(position) : none;
}

std::shared_ptr<SQLNameForQueryObject> SourceListItem::childData(qsizetype position) const
{
    if (m_oneByOne)
        return m_oneByOne->data.at(position);
    return children().at(position)->data();
}

QString SourceListItem::description() const
{
    const QString address = QStringLiteral("0x%1").arg(quintptr(this), 0, 16);
    return vtFormat("<%@: %@ | identifier = %@ | title = %@ >", QStringLiteral("SourceListItem"), address,
                    m_identifier, m_title);
}
