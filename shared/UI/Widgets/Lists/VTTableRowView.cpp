/*
 * Paints the selection behind a dark tree row and picks its disclosure triangle, using three icons
 * loaded once for the process. The drawing entry point drops group rows and unselected rows, then
 * hands over to the selection painter, which checks the row's style again because it can also be
 * called directly. The static getters read the same shared set, which is filled by whichever call
 * comes first.
 */
#include "VTTableRowView.h"

#include "VTAssert.h"
#include "VTResourceLoader.h"

#include <QPainter>

struct VTTableRowView::Images
{
    QIcon selection;
    QIcon triangleRight;
    QIcon triangleDown;
};

VTTableRowView::VTTableRowView()
{
    // Loads the icons with the first row view at the latest, so a missing image trips the asserts
    // here and not in the middle of a paint.
    images();
}

const VTTableRowView::Images& VTTableRowView::images()
{
    // Kept for the life of the process: icons must not outlive the application object
    // through a static destructor.
    static const Images* const shared = [] {
        auto* loaded = new Images{VTResourceLoader::icon(QStringLiteral("VTOutlineViewSelectionDark")),
                                  VTResourceLoader::icon(QStringLiteral("VTOutlineViewTriangleRight")),
                                  VTResourceLoader::icon(QStringLiteral("VTOutlineViewTriangleDown"))};
        VT_ASSERT(!loaded->triangleDown.isNull(), "Collapsed image unavailable");
        VT_ASSERT(!loaded->triangleRight.isNull(), "Expanded image unavailable");
        VT_ASSERT(!loaded->selection.isNull(), "Selection image unavailable");
        return loaded;
    }();
    return *shared;
}

const QIcon& VTTableRowView::selectionImage()
{
    return images().selection;
}

const QIcon& VTTableRowView::triangleRightImage()
{
    return images().triangleRight;
}

const QIcon& VTTableRowView::triangleDownImage()
{
    return images().triangleDown;
}

void VTTableRowView::drawRect(QPainter* painter, const QRect& rect) const
{
    if (m_isGroupRowStyle)
        return;
    if (m_isSelected)
        drawSelectionInRect(painter, rect);
}

void VTTableRowView::drawSelectionInRect(QPainter* painter, const QRect& rect) const
{
    if (m_selectionHighlightStyle == SelectionHighlightStyle::None || m_isGroupRowStyle || !m_isDark || rect.isEmpty())
        return;
    // The whole image, stretched: the icon is rendered at the row's height and then
    // spread over its width.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // An icon may return a smaller pixmap than it was asked for, so the draw call below names the
    // full rectangle and stretches it. A 300 by 20 row at ratio 2 asks for 600 by 40 device
    // pixels.
    const QPixmap image = selectionImage().pixmap(rect.size(), ratio);
    // The caller's painter goes on to other drawing, so the mode and opacity set here must not
    // leak out.
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setOpacity(1.0);
    painter->drawPixmap(rect, image);
    painter->restore();
}

QIcon VTTableRowView::disclosureImage(bool expanded) const
{
    if (!m_isDark)
        return {};
    return expanded ? triangleDownImage() : triangleRightImage();
}
