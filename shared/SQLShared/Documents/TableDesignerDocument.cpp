/*
 * Answers a tab's questions about title and connection by passing them to its view controller, and
 * refuses file reading and writing with one shared error.
 */
#include "TableDesignerDocument.h"

#include "TabModel.h"
#include "TableDesignerViewController.h"

namespace {

VTError unimplemented()
{
    return VTError(TableDesignerDocument::ErrorDomain, TableDesignerDocument::UnimplementedErrorCode,
                   QStringLiteral("The operation couldn’t be completed. (OSStatus error -4.)"));
}

} // namespace

TableDesignerDocument::TableDesignerDocument(QObject* parent)
    : TabDocument(parent)
{
}

TableDesignerDocument::~TableDesignerDocument() = default;

TableDesignerViewController* TableDesignerDocument::viewController() const
{
    // Null once the controller is destroyed, because the QPointer tracks it without owning it.
    return m_viewController.data();
}

void TableDesignerDocument::setViewController(TableDesignerViewController* controller)
{
    m_viewController = controller;
}

QByteArray TableDesignerDocument::dataOfType(const QString&, VTError* error)
{
    // The set error makes writeToURL return false before it opens the target, so an existing file
    // stays as it was.
    VTError::assign(error, unimplemented());
    return {};
}

bool TableDesignerDocument::readFromURL(const QString&, const QString&, VTError* error)
{
    // A failure carries its error, and only a failure does.
    VTError::assign(error, unimplemented());
    return false;
}

QString TableDesignerDocument::tabTitle() const
{
    // Both the controller and its model can be missing; the title is then empty.
    return m_viewController && m_viewController->tabModel() ? m_viewController->tabModel()->title() : QString();
}

std::shared_ptr<DatabaseConnectionDetails> TableDesignerDocument::databaseConnectionDetails() const
{
    return m_viewController ? m_viewController->databaseConnectionDetails() : nullptr;
}
