// The icons the application's style makes only when they are first drawn: the same pixels as
// the base style's, made once, whichever copy of the icon asks.

#include "DeferredIconEngine.h"
#include "DeferredIconStyle.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

TEST(DeferredIconEngine, MakesTheIconOnceWhenFirstDrawnAndCopiesShareIt)
{
    int made = 0;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    auto* engine = new DeferredIconEngine([&made, red] {
        ++made;
        return QIcon(red);
    });
    const QIcon icon(engine);
    const QIcon copy = icon;
    QIcon detached = icon;
    detached.detach();
    // Whether there is an icon at all is answered without making it.
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(detached.isNull());
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(engine->isMade());

    EXPECT_EQ(copy.pixmap(16).toImage().pixelColor(4, 4), QColor(Qt::red));
    EXPECT_EQ(detached.pixmap(16).toImage().pixelColor(4, 4), QColor(Qt::red));
    EXPECT_EQ(icon.actualSize(QSize(64, 64)), QSize(16, 16));
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(engine->isMade());

    // An icon that turns out to be empty says so once made.
    const QIcon empty(new DeferredIconEngine([] { return QIcon(); }));
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.pixmap(16).isNull());
    EXPECT_TRUE(empty.isNull());
}

TEST(DeferredIconStyle, DefersOnlyTheRarelySeenIconsAndDrawsThemAsItsBase)
{
    std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("fusion")));
    ASSERT_TRUE(base);
    DeferredIconStyle style(QStyleFactory::create(QStringLiteral("fusion")));
    for (const QStyle::StandardPixmap deferred : {QStyle::SP_ToolBarHorizontalExtensionButton,
                                                  QStyle::SP_ToolBarVerticalExtensionButton,
                                                  QStyle::SP_LineEditClearButton}) {
        SCOPED_TRACE(int(deferred));
        const QIcon icon = style.standardIcon(deferred);
        EXPECT_FALSE(icon.isNull());
        const QImage expected = base->standardIcon(deferred).pixmap(16).toImage();
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(icon.pixmap(16).toImage(), expected);
    }
    // Every other icon is the base style's own, made at once.
    const QIcon other = style.standardIcon(QStyle::SP_DialogOkButton);
    EXPECT_EQ(other.pixmap(16).toImage(), base->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage());
}

TEST(DeferredIconStyle, IsInstalledOverTheApplicationsStyleOnce)
{
    const QString name = QApplication::style()->name();
    DeferredIconStyle::install();
    auto* installed = qobject_cast<DeferredIconStyle*>(QApplication::style());
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->baseStyle()->name(), name);
    DeferredIconStyle::install();
    EXPECT_EQ(QApplication::style(), installed);
}
