/*
 * Gives a document that lives in a host's window its defaults: focus hooks that do nothing, an
 * empty title, no connection details, and a close that tells the host first.
 */
#include "TabDocument.h"

#include "DatabaseConnectionDetails.h"
#include "TabDocumentHost.h"

#include <QApplication>

TabDocument::TabDocument(QObject* parent)
    : VTDocument(parent)
{
}

TabDocument::~TabDocument() = default;

void TabDocument::hasLostFocus() {}

void TabDocument::hasReceivedFocus() {}

QWidget* TabDocument::windowForSheet() const
{
    if (QWidget* own = VTDocument::windowForSheet())
        return own;
    if (m_parentDocument)
        if (QWidget* host = m_parentDocument->hostWindowForSheet())
            return host;
    return QApplication::activeWindow();
}

void TabDocument::close()
{
    if (isClosed())
        return;
    // The host lets go of the tab while the document still counts as open, since the base close
    // marks it closed and announces that.
    if (m_parentDocument)
        m_parentDocument->removeDocumentFromWindow(this);
    VTDocument::close();
}

QString TabDocument::tabTitle() const
{
    return {};
}

std::shared_ptr<DatabaseConnectionDetails> TabDocument::databaseConnectionDetails() const
{
    return nullptr;
}
