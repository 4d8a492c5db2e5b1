#include "SourceListItem.h"

#include "SQLNameForQueryObject.h"
#include "VTFormat.h"

std::shared_ptr<SourceListItem> SourceListItem::itemWithTitle(const QString& title, const QString& identifier,
                                                              const QIcon& icon)
{
    auto item = std::make_shared<SourceListItem>();
    item->setTitle(title);
    item->setIdentifier(identifier);
    item->setIcon(icon);
    return item;
}

QString SourceListItem::description() const
{
    const QString address = QStringLiteral("0x%1").arg(quintptr(this), 0, 16);
    return vtFormat("<%@: %@ | identifier = %@ | title = %@ >", QStringLiteral("SourceListItem"), address,
                    m_identifier, m_title);
}
