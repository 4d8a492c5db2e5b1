/*
 * Lays out the labels and edit button of a tile and handles the mouse on it. A press is translated
 * into a selection on the grid, found through the parent tile; a double click does the same and
 * then looks up the parent chain for an object that can handle it. The contents of the labels are
 * filled in from outside through the accessors.
 */
#include "ConnectionIconView.h"

#include "ConnectionCollectionViewItem.h"
#include "ConnectionConnectionView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

ConnectionIconView::ConnectionIconView(QWidget* parent)
    : QWidget(parent)
    , m_imageView(new QLabel(this))
    , m_statusImageView(new QLabel(this))
    , m_nameTextField(new QLabel(this))
    , m_ipTextField(new QLabel(this))
    , m_editButton(new QToolButton(this))
{
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_statusImageView->setObjectName(QStringLiteral("statusImageView"));
    m_nameTextField->setObjectName(QStringLiteral("nameTextField"));
    m_ipTextField->setObjectName(QStringLiteral("ipTextField"));
    m_editButton->setObjectName(QStringLiteral("editButton"));

    m_imageView->setFixedSize(96, 96);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_statusImageView->setFixedSize(12, 12);
    m_statusImageView->setScaledContents(true);
    m_nameTextField->setAlignment(Qt::AlignCenter);
    m_ipTextField->setAlignment(Qt::AlignCenter);
    QFont small = m_ipTextField->font();
    // A 10 point font becomes 8.5 points.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_ipTextField->setFont(small);
    m_editButton->setText(QStringLiteral("Edit"));
    m_editButton->setAutoRaise(true);
    m_editButton->setToolTip(QStringLiteral("Edit the connection"));

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addStretch(1);
    top->addWidget(m_editButton);
    auto* status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(4);
    // This stretch and the one after the address share the spare width, which centres the light
    // and address as a pair.
    status->addStretch(1);
    status->addWidget(m_statusImageView);
    status->addWidget(m_ipTextField);
    status->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 4);
    column->setSpacing(2);
    column->addLayout(top);
    column->addWidget(m_imageView, 0, Qt::AlignHCenter);
    column->addWidget(m_nameTextField);
    column->addLayout(status);
    column->addStretch(1);
}

bool ConnectionIconView::sendDoubleClick(QWidget* sender)
{
    for (QObject* target = sender; target; target = target->parent()) {
        // The lookup goes through the meta-object, so the method must be a slot or invokable and
        // its signature must match this spelling, without spaces. The search starts at the sender
        // itself.
        if (target->metaObject()->indexOfMethod("collectionItemViewDoubleClick(QWidget*)") < 0)
            continue;
        // A direct call: the handler has finished before this returns. The result tells whether
        // the call was made, not what the handler did.
        return QMetaObject::invokeMethod(target, "collectionItemViewDoubleClick", Qt::DirectConnection,
                                         Q_ARG(QWidget*, sender));
    }
    return false;
}

void ConnectionIconView::mousePressEvent(QMouseEvent* event)
{
    // Selecting is the grid's: the tile lies over its item.
    auto* item = qobject_cast<ConnectionCollectionViewItem*>(parentWidget());
    // A view whose parent is not a tile selects nothing, and a tile the grid does not know gives
    // row -1 and leaves the selection alone.
    if (m_collectionView && item) {
        const int row = m_collectionView->indexOfItem(item);
        if (row >= 0)
            m_collectionView->setSelectionIndexes({row});
        m_collectionView->setFocus(Qt::MouseFocusReason);
    }
    event->accept();
}

void ConnectionIconView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double click as this event instead of a press, so the
    // selection is made here too, before the handler is asked.
    mousePressEvent(event);
    sendDoubleClick(this);
}
