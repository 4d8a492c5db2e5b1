#include "VTDocumentController.h"

#include "VTDocument.h"

#include <QFileInfo>

VTDocumentController& VTDocumentController::sharedDocumentController()
{
    static VTDocumentController* controller = new VTDocumentController;
    return *controller;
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
    if (!m_factory) {
        VTError::assign(error, VTError(QStringLiteral("com.veltrano.tabulo.document"), 4,
                                       QStringLiteral("No kind of document is registered.")));
        return nullptr;
    }
    VTDocument* document = m_factory(m_defaultType);
    if (!document)
        return nullptr;
    document->setFileType(m_defaultType);
    document->setUntitledNumber(++m_untitledCount);
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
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
