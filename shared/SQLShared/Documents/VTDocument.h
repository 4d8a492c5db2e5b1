#pragma once

#include "VTError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;

// A document shown in one window: the file it belongs to (none while untitled), whether
// it has unsaved changes, and saving, reverting and closing. Subclasses read and write
// their contents; the window is theirs to make. Lives on the main thread.
class VTDocument : public QObject
{
    Q_OBJECT
public:
    enum ChangeType { ChangeDone, ChangeUndone, ChangeCleared };

    explicit VTDocument(QObject* parent = nullptr);
    ~VTDocument() override;

    // Empty while the document has never been saved.
    [[nodiscard]] const QString& filePath() const { return m_filePath; }
    void setFilePath(const QString& path);
    [[nodiscard]] const QString& fileType() const { return m_fileType; }
    void setFileType(const QString& type) { m_fileType = type; }
    // The file name, or "Untitled" / "Untitled N" for a new document.
    [[nodiscard]] QString displayName() const;
    void setUntitledNumber(int number) { m_untitledNumber = number; }
    // The name of a document without a file, in place of "Untitled N".
    void setDisplayName(const QString& name);

    [[nodiscard]] bool isDocumentEdited() const { return m_changeCount != 0; }
    virtual void updateChangeCount(ChangeType change);

    // Reads the document from a file; the controller calls it once when opening. It may
    // leave part of the reading running, for finishReading().
    virtual bool readFromURL(const QString& path, const QString& type, VTError* error);
    // Waits for what readFromURL left running: the controller makes the document's window
    // meanwhile and calls this before showing it, or at once when nothing is shown. False
    // with the reason when the file could not be read after all; the default has nothing
    // to wait for.
    virtual bool finishReading(VTError* error);
    // The bytes saved to the file; subclasses that write files themselves override
    // writeToURL instead.
    virtual QByteArray dataOfType(const QString& type, VTError* error);
    // Writes safely (a temporary file renamed over the target), so that a failure never
    // leaves half a file.
    virtual bool writeToURL(const QString& path, const QString& type, VTError* error);

    // Saves to the current file (false with an error when there is none yet).
    virtual bool save(VTError* error);
    // Saves to another file, which becomes the document's file.
    bool saveAs(const QString& path, VTError* error);
    // Re-reads the file, dropping unsaved changes.
    bool revertToSaved(VTError* error);

    // File > Save: saves to the document's file, or asks where first when it has none
    // yet; a failure is shown as an alert.
    virtual void saveDocument();
    // Hands what every open cell editor of the window holds to its grid, as Return does,
    // and a change typed into a cell's popover editor as its Accept does, so that a save,
    // a reload or a close takes it along. False when a grid refused a value: the
    // alert it showed tells why, and a close waits for the user.
    bool commitOpenCellEdits();
    // File > Save As…: asks where, saves there and makes that the document's file; a
    // failure is shown as an alert.
    void saveDocumentAs();
    // File > Revert to Saved: asks first, then re-reads the file; a failure is shown.
    void revertDocumentToSaved();
    // Whether a menu item of the document's window may be used now: Revert to Saved
    // needs a file and unsaved changes; everything else may.
    virtual bool validateMenuItem(QAction* item);

    // Makes and shows the document's window; the default does nothing.
    virtual void makeWindowControllers() {}
    virtual void showWindows();
    // The window sheets and alerts of this document attach to.
    [[nodiscard]] virtual QWidget* windowForSheet() const { return m_window; }
    // Takes the window: its title follows the document's name, closing it asks about
    // unsaved changes, and its standard File items (found by object name:
    // "saveDocumentAs", "revertDocumentToSaved", and the application's items of
    // VTDocumentController::connectApplicationMenuItems) work.
    void setWindow(QWidget* window);

    // Asks about unsaved changes when there are any ("Save", "Don't Save", "Cancel"),
    // saving on request; `done` gets whether the document may close. A document that
    // saves itself saves here instead of asking.
    virtual void canClose(const std::function<void(bool mayClose)>& done);
    // The program is about to end without asking anything (a termination signal): a
    // document that saves itself saves now; the default does nothing.
    virtual void saveBeforeTermination() {}
    // Closes at once: the window goes and the controller forgets the document.
    virtual void close();
    [[nodiscard]] bool isClosed() const { return m_closed; }

protected:
    // Closing the window asks canClose first.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void editedChanged(bool edited);
    void filePathChanged(const QString& path);
    void closed();

protected:
    // Asks the user where to save a document that has no file yet; empty when cancelled.
    virtual QString askForSavePath();
    // Tells the user why a save failed.
    virtual void presentSaveError(const VTError& error);

private:
    void updateWindowTitle();

    QString m_filePath;
    QString m_fileType;
    int m_untitledNumber = 0;
    QString m_displayName;
    int m_changeCount = 0;
    QPointer<QWidget> m_window;
    bool m_closed = false;
};
