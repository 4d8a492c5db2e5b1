#include "CustomDocumentController.h"

#include "ApplicationIdentity.h"
#include "SQLiteDocument.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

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

void CustomDocumentController::presentError(const VTError& error, QWidget* window, std::function<void()> done)
{
    showOpenFailure(error, window, std::move(done));
}

QMessageBox* CustomDocumentController::showOpenFailure(const VTError& error, QWidget* window,
                                                       std::function<void()> done)
{
    const QString message = error.localizedDescription().isEmpty() ? QStringLiteral("The database could not be opened.")
                                                                  : error.localizedDescription();
    auto* box = new QMessageBox(QMessageBox::Warning, ApplicationIdentity::appTitle(), message, QMessageBox::Ok,
                                window ? window->window() : nullptr);
    // A window manager cuts a title that is wider than its window; a short message
    // would leave the box too narrow for the program's name.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const int titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle()) + TitleBarControlsWidth;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Before any other window shows (a file given on the command line), the alert is the
    // only window: closing it must not end the program.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    if (done)
        QObject::connect(box, &QMessageBox::finished, box, [done = std::move(done)] { done(); });
    box->open();
    return box;
}
