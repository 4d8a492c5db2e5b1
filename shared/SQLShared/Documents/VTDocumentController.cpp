#include "VTDocumentController.h"

#include "VTDocument.h"

#include <QFileDialog>
#include <QFileInfo>

VTDocumentController::VTDocumentController()
{
    if (!s_shared)
        s_shared = this;
}

VTDocumentController::~VTDocumentController()
{
    if (s_shared == this)
        s_shared = nullptr;
}

VTDocumentController& VTDocumentController::sharedDocumentController()
{
    if (!s_shared)
        new VTDocumentController;
    return *s_shared;
}

QList<VTDocument*> VTDocumentController::documents() const
{
    QList<VTDocument*> out;
    for (const auto& d : m_documents)
        if (d)
            out << d.data();
    return out;
}

VTDocument* VTDocumentController::currentDocument() const
{
    if (m_current)
        return m_current;
    const auto all = documents();
    return all.isEmpty() ? nullptr : all.last();
}

void VTDocumentController::setCurrentDocument(VTDocument* document)
{
    m_current = document;
}

QString VTDocumentController::typeForContentsOfURL(const QString&, VTError*) const
{
    return m_defaultType;
}

VTDocument* VTDocumentController::openDocumentWithContentsOfURL(const QString& path, bool display, VTError* error)
{
    if (!m_factory) {
        VTError::assign(error, VTError(QStringLiteral("com.veltrano.tabulo.document"), 4,
                                       QStringLiteral("No kind of document is registered.")));
        return nullptr;
    }
    const QString type = typeForContentsOfURL(path, error);
    VTDocument* document = m_factory(type);
    if (!document)
        return nullptr;
    document->setFileType(type);
    document->setFilePath(QFileInfo(path).absoluteFilePath());
    if (!document->readFromURL(document->filePath(), type, error)) {
        delete document;
        return nullptr;
    }
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

VTDocument* VTDocumentController::makeUntitledDocument(bool display, VTError* error)
{
    VTDocument* document = makeUntitledDocumentOfType(m_defaultType, error);
    if (!document)
        return nullptr;
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

VTDocument* VTDocumentController::makeUntitledDocumentOfType(const QString& type, VTError* error)
{
    if (!m_factory) {
        VTError::assign(error, VTError(QStringLiteral("com.veltrano.tabulo.document"), 4,
                                       QStringLiteral("No kind of document is registered.")));
        return nullptr;
    }
    VTDocument* document = m_factory(type);
    if (!document)
        return nullptr;
    document->setFileType(type);
    document->setUntitledNumber(++m_untitledCount);
    return document;
}

void VTDocumentController::openDocument()
{
    QFileDialog panel;
    panel.setFileMode(QFileDialog::ExistingFiles);
    if (runModalOpenPanel(panel, m_openPanelNameFilters) != QDialog::Accepted)
        return;
    for (const QString& path : panel.selectedFiles()) {
        VTError error;
        openDocumentWithContentsOfURL(path, true, &error);
    }
}

int VTDocumentController::runModalOpenPanel(QFileDialog& panel, const QStringList& nameFilters)
{
    if (!nameFilters.isEmpty())
        panel.setNameFilters(nameFilters);
    return panel.exec();
}

void VTDocumentController::addDocument(VTDocument* document)
{
    if (!document || m_documents.contains(document))
        return;
    m_documents.append(document);
    m_current = document;
    emit documentAdded(document);
}

void VTDocumentController::removeDocument(VTDocument* document)
{
    const qsizetype removed = m_documents.removeAll(document);
    if (m_current == document)
        m_current = nullptr;
    if (removed)
        emit documentRemoved(document);
}
