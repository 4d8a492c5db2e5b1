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
        m_children = std::exchange(m_childrenMaker, nullptr)();
        VT_ASSERT(m_children.size() == m_madeChildCount, "The children made are not as many as announced.");
    }
    return m_children;
}

void SourceListItem::setChildren(const QList<std::shared_ptr<SourceListItem>>& children)
{
    m_childrenMaker = nullptr;
    m_madeChildCount = 0;
    m_children = children;
}

void SourceListItem::setChildrenMaker(qsizetype count, ChildrenMaker make)
{
    m_children.clear();
    m_madeChildCount = make ? count : 0;
    m_childrenMaker = std::move(make);
}

QString SourceListItem::description() const
{
    const QString address = QStringLiteral("0x%1").arg(quintptr(this), 0, 16);
    return vtFormat("<%@: %@ | identifier = %@ | title = %@ >", QStringLiteral("SourceListItem"), address,
                    m_identifier, m_title);
}
