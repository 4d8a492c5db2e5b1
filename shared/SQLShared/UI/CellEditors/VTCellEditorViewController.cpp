/*
 * Puts a subclass's widgets above a message label and an Accept button, and hands control back to
 * the opener when Accept is clicked. loadView() is the way in: it lets buildView() fill the
 * content area, creates the label and the button, and calls viewDidLoad() last, when all of them
 * exist. showEvent() takes the same path, so an editor shown without an explicit load is complete
 * too.
 */
#include "VTCellEditorViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

VTCellEditorViewController::VTCellEditorViewController(QWidget* parent)
    : QWidget(parent)
{
}

VTCellEditorViewController::~VTCellEditorViewController() = default;

void VTCellEditorViewController::loadView()
{
    if (m_viewLoaded)
        return;
    // Set before the virtual hooks run, so a loadView() call made from inside one of them returns
    // at once instead of building a second layout.
    m_viewLoaded = true;
    // The editors are always light, whatever the window around the grid looks like: the
    // text they show is the cell's, not the theme's.
    QPalette light(QColor(236, 236, 236));
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::ButtonText, Qt::black);
    setPalette(light);
    setAutoFillBackground(true);

    auto* content = new QWidget(this);
    // labelTextField() and acceptButton() are still null during this call; anything that needs
    // them belongs in viewDidLoad().
    buildView(content);
    m_labelTextField = new QLabel(this);
    m_labelTextField->setWordWrap(true);
    m_acceptButton = new QPushButton(QStringLiteral("Accept"), this);
    m_acceptButton->setDefault(true);
    connect(m_acceptButton, &QPushButton::clicked, this, &VTCellEditorViewController::onAccept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_labelTextField, 1);
    bottom->addWidget(m_acceptButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(content, 1);
    layout->addLayout(bottom);
    viewDidLoad();
}

void VTCellEditorViewController::onAccept()
{
    if (m_saveBlock) {
        // The block usually closes the popover, and with it this editor.
        const SaveBlock block = m_saveBlock;
        // Calling the local copy keeps the callable alive even when the call destroys this editor
        // or replaces m_saveBlock.
        block();
    }
}

void VTCellEditorViewController::showEvent(QShowEvent* event)
{
    loadView();
    QWidget::showEvent(event);
}

void VTCellEditorViewController::setUpTextLabel()
{
    if (m_readOnly) {
        m_labelTextField->setAlignment(Qt::AlignCenter);
        m_labelTextField->setText(m_readOnlyReason.isEmpty() ? QStringLiteral("This field currently cannot be modified.")
                                                              : m_readOnlyReason);
        m_acceptButton->hide();
    } else {
        m_labelTextField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_labelTextField->clear();
        m_acceptButton->show();
    }
}

void VTCellEditorViewController::textDidChange()
{
    if (m_hasChanged)
        return;
    m_hasChanged = true;
    m_labelTextField->setText(QStringLiteral("You must press accept for any changes to be saved."));
}
