/*
 * Sets up a bare container whose vertical layout has no margins, so a widget added through
 * contentLayout() can reach its edges.
 */
#include "VTCascadeAccessoryViewController.h"

#include <QVBoxLayout>

VTCascadeAccessoryViewController::VTCascadeAccessoryViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VTCascadeAccessoryViewController"));
    m_contentLayout = new QVBoxLayout(this);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
}

VTCascadeAccessoryViewController::~VTCascadeAccessoryViewController() = default;
