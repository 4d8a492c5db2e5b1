/*
 * Keeps a tab's document and connection, and gives the tab commands empty bodies, so a subclass
 * overrides just those it supports and the rest do nothing when called.
 */
#include "TabViewController.h"

#include "DatabaseConnectionDetails.h"
#include "TabDocument.h"

TabViewController::TabViewController(QWidget* parent)
    : QWidget(parent)
{
}

TabViewController::~TabViewController() = default;

// Defined here because QPointer casts from QObject, which needs the complete TabDocument type.
// Null once the document is destroyed.
TabDocument* TabViewController::document() const
{
    return m_document.data();
}

void TabViewController::setDocument(TabDocument* document)
{
    m_document = document;
}

void TabViewController::setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // Null drops the connection held so far.
    m_details = details ? details->copy() : nullptr;
}

void TabViewController::hasLostFocus() {}

void TabViewController::hasReceivedFocus() {}

void TabViewController::setCurrentQuery(const QString&) {}

void TabViewController::setQueryLoader(const std::shared_ptr<VTQueryLoader>&, bool) {}

void TabViewController::focusQuery() {}

void TabViewController::onExecute() {}

void TabViewController::onCommentUncomment() {}

void TabViewController::onFormatQuery() {}

void TabViewController::onUppercaseText() {}

void TabViewController::onLowercaseText() {}

void TabViewController::cleanup() {}
