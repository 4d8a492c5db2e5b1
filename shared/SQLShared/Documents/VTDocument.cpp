/*
 * Keeps a document's path, name, change count and window in step, and runs saving, reverting and
 * closing over them. The save methods go through writeToURL, which takes its bytes from
 * dataOfType, and a successful save or revert sets the change count back to zero. A close of the
 * window is caught in eventFilter, held until canClose answers, and then carried out by close().
 * The questions about reverting and about unsaved changes do not block, so their answers arrive in
 * callbacks that first check that the document still exists.
 */
#include "VTDocument.h"

#include "VTCellEditorViewController.h"
#include "VTDocumentController.h"
#include "VTPopover.h"
#include "VTSpreadSheetTable.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>

VTDocument::VTDocument(QObject* parent)
    : QObject(parent)
{
}

VTDocument::~VTDocument()
{
    // After close() this pointer is already null, so the window is not scheduled twice. The
    // deletion itself waits for the event loop.
    if (m_window)
        m_window->deleteLater();
}

void VTDocument::setFilePath(const QString& path)
{
    // Setting the same path again is no change, so nobody is signalled.
    if (m_filePath == path)
        return;
    m_filePath = path;
    if (m_window)
        m_window->setWindowFilePath(path);
    updateWindowTitle();
    emit filePathChanged(path);
}

QString VTDocument::displayName() const
{
    if (!m_filePath.isEmpty())
        return QFileInfo(m_filePath).fileName();
    if (!m_displayName.isEmpty())
        return m_displayName;
    // Numbers 0 and 1 both give plain "Untitled"; 2 gives "Untitled 2".
    return m_untitledNumber > 1 ? QStringLiteral("Untitled %1").arg(m_untitledNumber) : QStringLiteral("Untitled");
}

void VTDocument::setDisplayName(const QString& name)
{
    m_displayName = name;
    updateWindowTitle();
}

// The count is the signed distance from the last saved state, so it may go below zero. Undoing one
// step after a save gives -1, which still counts as edited, and redoing it gives 0, which is
// unedited again. The signal fires when the edited state flips: 0 to 1 emits true, 1 to 2 emits
// nothing.
void VTDocument::updateChangeCount(ChangeType change)
{
    const bool wasEdited = isDocumentEdited();
    switch (change) {
    case ChangeDone:
        ++m_changeCount;
        break;
    case ChangeUndone:
        --m_changeCount;
        break;
    case ChangeCleared:
        m_changeCount = 0;
        break;
    }
    if (m_window)
        m_window->setWindowModified(isDocumentEdited());
    if (wasEdited != isDocumentEdited())
        emit editedChanged(isDocumentEdited());
}

bool VTDocument::readFromURL(const QString& path, const QString&, VTError* error)
{
    VTError::assign(error, VTError(QStringLiteral("com.veltrano.tabulo.document"), 1,
                                   QStringLiteral("The document “%1” could not be opened.").arg(QFileInfo(path).fileName())));
    return false;
}

bool VTDocument::finishReading(VTError*)
{
    return true;
}

QByteArray VTDocument::dataOfType(const QString&, VTError*)
{
    return {};
}

bool VTDocument::writeToURL(const QString& path, const QString& type, VTError* error)
{
    VTError dataError;
    const QByteArray bytes = dataOfType(type, &dataError);
    // Failure is judged by the error and not by empty bytes, since an empty document is a valid
    // one.
    if (dataError.isSet()) {
        VTError::assign(error, dataError);
        return false;
    }
    QSaveFile file(path);
    // The order matters: commit() is reached after a complete write, and it is what replaces the
    // target. Leaving earlier drops the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        VTError::assign(error, VTError(QStringLiteral("com.veltrano.tabulo.document"), 2,
                                       QStringLiteral("The document “%1” could not be saved. %2")
                                           .arg(QFileInfo(path).fileName(), file.errorString())));
        return false;
    }
    return true;
}

bool VTDocument::save(VTError* error)
{
    if (m_filePath.isEmpty()) {
        VTError::assign(error, VTError(QStringLiteral("com.veltrano.tabulo.document"), 3,
                                       QStringLiteral("The document has no file yet.")));
        return false;
    }
    if (!writeToURL(m_filePath, m_fileType, error))
        return false;
    updateChangeCount(ChangeCleared);
    return true;
}

bool VTDocument::saveAs(const QString& path, VTError* error)
{
    // The path changes after the write succeeds, so a failed Save As leaves the document tied to
    // its former file.
    if (!writeToURL(path, m_fileType, error))
        return false;
    setFilePath(path);
    updateChangeCount(ChangeCleared);
    VTDocumentController::sharedDocumentController().noteNewRecentDocumentURL(path);
    return true;
}

bool VTDocument::commitOpenCellEdits()
{
    if (!m_window)
        return true;
    // Grids do not report a refused value directly; the sign of it is one more visible alert in
    // the window. This counts them for a comparison before and after.
    const auto alertsShown = [this] {
        qsizetype shown = 0;
        for (const QMessageBox* alert : m_window->findChildren<QMessageBox*>())
            shown += alert->isVisible() ? 1 : 0;
        return shown;
    };
    const qsizetype before = alertsShown();
    bool committed = false;
    // The call stands first in the expression so that it runs for each grid, even after an earlier
    // one has returned true.
    for (VTSpreadSheetTable* grid : m_window->findChildren<VTSpreadSheetTable*>())
        committed = grid->commitEditing() || committed;
    // A cell's popover editor holding a change the user typed: accepted, as its Accept does.
    for (VTPopover* popover : m_window->findChildren<VTPopover*>()) {
        auto* editor = qobject_cast<VTCellEditorViewController*>(popover->contentViewController());
        if (popover->isVisible() && editor && !editor->isReadOnly() && editor->hasChanged()) {
            editor->onAccept();
            committed = true;
        }
    }
    // With no alert before and one after a commit, 0 differs from 1 and the result is false. When
    // nothing was committed the result is true, whatever alerts are showing.
    return !committed || alertsShown() == before;
}

void VTDocument::saveDocument()
{
    commitOpenCellEdits();
    if (m_filePath.isEmpty()) {
        saveDocumentAs();
        return;
    }
    VTError error;
    // A save that returns false without setting an error stays silent.
    if (!save(&error) && error.isSet())
        presentSaveError(error);
}

void VTDocument::saveDocumentAs()
{
    commitOpenCellEdits();
    const QString path = askForSavePath();
    if (path.isEmpty())
        return;
    VTError error;
    if (!saveAs(path, &error) && error.isSet())
        presentSaveError(error);
}

void VTDocument::presentSaveError(const VTError& error)
{
    QMessageBox::warning(windowForSheet(), QStringLiteral("Save"), error.localizedDescription());
}

void VTDocument::revertDocumentToSaved()
{
    if (m_filePath.isEmpty())
        return;
    auto* box = new QMessageBox(windowForSheet());
    box->setIcon(QMessageBox::Warning);
    box->setText(QStringLiteral("Do you want to revert to the most recently saved version of the document “%1”?")
                     .arg(displayName()));
    box->setInformativeText(QStringLiteral("Your current changes will be lost."));
    QPushButton* revertButton = box->addButton(QStringLiteral("Revert"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // A window-modal box needs a window to block; without one the whole application is blocked
    // instead.
    box->setWindowModality(windowForSheet() ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<VTDocument> self(this);
    connect(box, &QMessageBox::finished, this, [self, box, revertButton](int) {
        if (!self || box->clickedButton() != revertButton)
            return;
        VTError error;
        if (!self->revertToSaved(&error) && error.isSet())
            QMessageBox::warning(self->windowForSheet(), QStringLiteral("Revert to Saved"),
                                 error.localizedDescription());
    });
    // Returns at once; the answer is handled in the finished handler above.
    box->open();
}

bool VTDocument::validateMenuItem(QAction* item)
{
    if (item && item->objectName() == QLatin1String("revertDocumentToSaved"))
        return !m_filePath.isEmpty() && isDocumentEdited();
    return true;
}

bool VTDocument::revertToSaved(VTError* error)
{
    if (m_filePath.isEmpty())
        return false;
    // Reading may leave work running, so the revert counts as done, and the change count is
    // cleared, after finishReading has succeeded as well.
    if (!readFromURL(m_filePath, m_fileType, error) || !finishReading(error))
        return false;
    updateChangeCount(ChangeCleared);
    return true;
}

void VTDocument::showWindows()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void VTDocument::setWindow(QWidget* window)
{
    // The former window is no longer watched, but it is not closed or deleted here.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!m_window)
        return;
    m_window->installEventFilter(this);
    m_window->setWindowFilePath(m_filePath);
    updateWindowTitle();
    m_window->setWindowModified(isDocumentEdited());
    // Items are looked up once, so an action added to the window later is not connected here. The
    // unique connections keep a second call with the same window from making one click save or
    // revert twice.
    for (QAction* item : m_window->findChildren<QAction*>()) {
        if (item->objectName() == QLatin1String("saveDocumentAs"))
            connect(item, &QAction::triggered, this, &VTDocument::saveDocumentAs, Qt::UniqueConnection);
        else if (item->objectName() == QLatin1String("revertDocumentToSaved"))
            connect(item, &QAction::triggered, this, &VTDocument::revertDocumentToSaved, Qt::UniqueConnection);
    }
    VTDocumentController::sharedDocumentController().connectApplicationMenuItems(m_window);
}

void VTDocument::updateWindowTitle()
{
    // "[*]" is where the window shows its unsaved-changes mark.
    if (m_window)
        m_window->setWindowTitle(displayName() + QStringLiteral("[*]"));
}

QString VTDocument::askForSavePath()
{
    return QFileDialog::getSaveFileName(windowForSheet(), QStringLiteral("Save"), displayName());
}

// Calls done either before returning, when there is nothing to ask, or later from the box. Callers
// must be ready for both.
void VTDocument::canClose(const std::function<void(bool)>& done)
{
    // Open editors are committed before the edited check, because a value still being typed may be
    // what makes the document edited.
    if (!commitOpenCellEdits()) {
        done(false);
        return;
    }
    if (!isDocumentEdited()) {
        done(true);
        return;
    }
    auto* box = new QMessageBox(windowForSheet());
    box->setIcon(QMessageBox::Warning);
    box->setText(QStringLiteral("Do you want to save the changes made to the document “%1”?").arg(displayName()));
    box->setInformativeText(QStringLiteral("Your changes will be lost if you don’t save them."));
    QPushButton* saveButton = box->addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* discardButton = box->addButton(QStringLiteral("Don’t Save"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(saveButton);
    box->setWindowModality(windowForSheet() ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<VTDocument> self(this);
    connect(box, &QMessageBox::finished, this, [self, box, saveButton, discardButton, done](int) {
        if (!self)
            return;
        QAbstractButton* clicked = box->clickedButton();
        if (clicked == discardButton) {
            done(true);
            return;
        }
        // Cancel, or dismissing the box in another way, keeps the document open.
        if (clicked != saveButton) {
            done(false);
            return;
        }
        VTError error;
        bool saved = false;
        if (self->filePath().isEmpty()) {
            const QString path = self->askForSavePath();
            // A cancelled file dialog gives an empty path: nothing is saved, no error is set, and
            // done gets false without an alert.
            saved = !path.isEmpty() && self->saveAs(path, &error);
        } else {
            saved = self->save(&error);
        }
        if (!saved && error.isSet())
            self->presentSaveError(error);
        done(saved);
    });
    box->open();
}

bool VTDocument::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close && !m_closed) {
        // The event is refused now because the answer may come later; if it is yes, close() takes
        // the window down itself.
        event->ignore();
        QPointer<VTDocument> self(this);
        canClose([self](bool mayClose) {
            if (self && mayClose)
                self->close();
        });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void VTDocument::close()
{
    if (m_closed)
        return;
    // Set before anything else, so a call that comes back here while the window is closing returns
    // at once.
    m_closed = true;
    if (m_window) {
        // Without this the close below would pass through this document's own filter.
        m_window->removeEventFilter(this);
        m_window->close();
        m_window->deleteLater();
        m_window = nullptr;
    }
    // The document leaves the controller's list first, so those who handle closed() no longer find
    // it there.
    VTDocumentController::sharedDocumentController().removeDocument(this);
    emit closed();
}
