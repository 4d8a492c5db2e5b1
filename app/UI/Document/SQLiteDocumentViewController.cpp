#include "SQLiteDocumentViewController.h"

#include "SQLiteDocument.h"

#include "VTAssert.h"

#include <QLayout>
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
    if (!m_view) {
        m_view = loadView();
        placeView();
        viewDidLoad();
    }
    return m_view;
}

void SQLiteDocumentViewController::setViewContainer(QWidget* container)
{
    m_container = container;
    placeView();
}

void SQLiteDocumentViewController::placeView()
{
    if (!m_view || !m_container || m_view->parentWidget() == m_container)
        return;
    VT_ASSERT(m_container->layout(), "A view's container lays it out.");
    m_container->layout()->addWidget(m_view);
    // A page already on screen shows what is added to it only on the next turn.
    if (m_container->isVisible())
        m_view->show();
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
