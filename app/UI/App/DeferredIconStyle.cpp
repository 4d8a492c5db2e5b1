#include "DeferredIconStyle.h"

#include "DeferredIconEngine.h"

#include <QApplication>
#include <QPointer>
#include <QStyleFactory>

DeferredIconStyle::DeferredIconStyle(QStyle* base) : QProxyStyle(base) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                      const QWidget* widget) const
{
    switch (standardIcon) {
    case SP_ToolBarHorizontalExtensionButton:
    case SP_ToolBarVerticalExtensionButton:
    case SP_LineEditClearButton:
        break;
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
    // The option is the caller's, gone by the time the icon is drawn; the widget may be too.
    const QPointer<const QWidget> owner(widget);
    const QPointer<QStyle> base(baseStyle());
    return QIcon(new DeferredIconEngine([base, standardIcon, owner] {
        return base ? base->standardIcon(standardIcon, nullptr, owner.data()) : QIcon();
    }));
}

void DeferredIconStyle::install()
{
    QStyle* current = QApplication::style();
    // A style of our own is not wrapped twice.
    if (!current || qobject_cast<DeferredIconStyle*>(current))
        return;
    // The application deletes the style it replaces, so the base is a style of the same name.
    QStyle* base = QStyleFactory::create(current->name());
    if (!base)
        return;
    QApplication::setStyle(new DeferredIconStyle(base));
}
