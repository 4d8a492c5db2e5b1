#pragma once

#include "VTDocumentController.h"

class QMessageBox;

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

    // The alert of a file that could not be opened (showOpenFailure).
    void presentError(const VTError& error, QWidget* window, std::function<void()> done = {}) override;

    // Tells why a file could not be opened: the program's name as title, the error's
    // description (which names the file) as text, and "OK". On `window` it is modal to
    // that window; without one it stands alone and its closing never ends the program.
    // `done` runs once it was closed; the alert deletes itself.
    static QMessageBox* showOpenFailure(const VTError& error, QWidget* window, std::function<void()> done = {});
    // Room beside the alert's title for a title bar's icon and buttons.
    static constexpr int TitleBarControlsWidth = 160;
};
