/*
 * Builds a row widget with an image fixed at 16 by 16 on the left and a column of labels that
 * takes the remaining width. Each label from addTextField joins the end of the column, so the
 * order of calls is the order on screen; the widget owns them as their parent.
 */
#include "VTTableCellView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

VTTableCellView::VTTableCellView(QWidget* parent)
    : QWidget(parent)
    , m_imageView(new QLabel(this))
    , m_textField(new QLabel(this))
    , m_lines(new QVBoxLayout)
{
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_textField->setObjectName(QStringLiteral("textField"));
    m_imageView->setFixedSize(16, 16);
    m_imageView->setScaledContents(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 1, 3, 1);
    row->setSpacing(5);
    row->addWidget(m_imageView, 0, Qt::AlignTop);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(0);
    m_lines->addWidget(m_textField);
    row->addLayout(m_lines, 1);
}

QLabel* VTTableCellView::addTextField(const QString& name)
{
    auto* field = new QLabel(this);
    field->setObjectName(name);
    m_lines->addWidget(field);
    return field;
}
