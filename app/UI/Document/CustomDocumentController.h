#pragma once

#include "VTDocumentController.h"

// The application's document controller: any file can be chosen and every file opens as
// an SQLite document; a new document starts on an empty database.
class CustomDocumentController : public VTDocumentController
{
    Q_OBJECT
public:
    CustomDocumentController() = default;

    // The open panel never restricts the kind of file.
    int runModalOpenPanel(QFileDialog& panel, const QStringList& nameFilters) override;
    // Always "SQLite", whatever the file holds.
    [[nodiscard]] QString typeForContentsOfURL(const QString& path, VTError* error) const override;
    VTDocument* makeUntitledDocumentOfType(const QString& type, VTError* error) override;
};
