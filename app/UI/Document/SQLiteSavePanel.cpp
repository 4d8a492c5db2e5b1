/*
 * Asks for the path to save a database under, in a modal panel that starts in the file's own
 * folder with a proposed name. Only the path is chosen here; nothing is written.
 */
#include "SQLiteSavePanel.h"

#include "ExtensionHandler.h"
#include "VTFormat.h"

#include <QFileDialog>
#include <QFileInfo>

// For an Access file only the last suffix is replaced: "sales.old.mdb" is proposed as "sales.old"
// with the first database extension.
QString SQLiteSavePanel::askForPath(QWidget* parent, const QString& filePath, const QString& displayName,
                                    bool isAccess)
{
    // The list must hold at least one entry, since its first one completes the proposed name and
    // is the default suffix.
    const QStringList& extensions = ExtensionHandler::extensions();
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    // A converted Access file is saved as a database beside it, never over it.
    const QString proposed = !filePath.isEmpty() && !isAccess
                                 ? QFileInfo(filePath).fileName()
                                 : (filePath.isEmpty() ? displayName : QFileInfo(filePath).completeBaseName())
                                       + QLatin1Char('.') + extensions.first();
    QFileDialog panel(parent, QStringLiteral("Save"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilters({vtFormat("SQLite databases (%@)", patterns.join(QLatin1Char(' '))),
                          QStringLiteral("All files (*)")});
    panel.setDefaultSuffix(extensions.first());
    // A document never saved has no folder, so the panel keeps its own starting directory.
    if (!filePath.isEmpty())
        panel.setDirectory(QFileInfo(filePath).absolutePath());
    panel.selectFile(proposed);
    // An accepted panel without a selection is treated like a cancel.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return {};
    return panel.selectedFiles().first();
}
