#include "CustomDocumentController.h"

#include "SQLiteDocument.h"

#include <QFileDialog>

int CustomDocumentController::runModalOpenPanel(QFileDialog& panel, const QStringList&)
{
    return VTDocumentController::runModalOpenPanel(panel, {});
}

QString CustomDocumentController::typeForContentsOfURL(const QString&, VTError*) const
{
    return QStringLiteral("SQLite");
}

VTDocument* CustomDocumentController::makeUntitledDocumentOfType(const QString& type, VTError* error)
{
    VTDocument* document = VTDocumentController::makeUntitledDocumentOfType(type, error);
    if (auto* sqliteDocument = qobject_cast<SQLiteDocument*>(document))
        sqliteDocument->setIsNewDocument(true);
    return document;
}
