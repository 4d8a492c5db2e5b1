#include "SQLiteDocumentViewController.h"

#include "SQLiteDocument.h"

#include <QWidget>

SQLiteDocumentViewController::SQLiteDocumentViewController(QObject* parent)
    : QObject(parent)
{
}

SQLiteDocumentViewController::~SQLiteDocumentViewController()
{
    // A view never placed in a window has no other owner.
    if (m_view && !m_view->parentWidget())
        delete m_view;
}

QWidget* SQLiteDocumentViewController::view()
{
    if (!m_view)
        m_view = loadView();
    return m_view;
}

SQLiteDocument* SQLiteDocumentViewController::document() const
{
    return m_document;
}

void SQLiteDocumentViewController::setDocument(SQLiteDocument* document)
{
    m_document = document;
}

QWidget* SQLiteDocumentViewController::loadView()
{
    return new QWidget;
}
