#pragma once

#include "TabDocument.h"

#include <QPointer>

#include <optional>

class TabViewController;

// A workspace tab of SQL text: untitled ones are numbered for the process, a file's text is
// read with its encoding detected, and the tab's title follows the file it is saved to.
// A saved file holds exactly the tab's text as UTF-8. The document is edited while the
// tab's text differs from what it was last saved as (or opened with, or loaded into the
// tab): an edited tab shows its mark and asks before it closes.
class SQLDocument : public TabDocument
{
    Q_OBJECT
public:
    // Posted, with the document as object, when the document needs a workspace window:
    // the host application attaches it to one during the notification.
    static inline const QString NeedWindowNotification = QStringLiteral("SQLDocumentNeedWindowNotification");

    explicit SQLDocument(QObject* parent = nullptr);
    ~SQLDocument() override;

    // "Untitled N.sql", N counting from 1 for the process; a number is used up even when
    // the name is not.
    [[nodiscard]] static QString titleForUntitledDocument();

    // The tab's content, given when the document is attached (not owned). The text the
    // tab opens with is the saved one.
    [[nodiscard]] TabViewController* queryTabViewController() const;
    void setQueryTabViewController(TabViewController* controller);

    // Forwards to the query tab; nothing without one.
    [[nodiscard]] bool areResultsVisible() const;
    void toggleResults();
    void showServerDatabaseSelector();
    // The query tab's history popover.
    void showHistory();

    // No window of its own: asks the host application for a workspace window.
    void makeWindowControllers() override;
    // Nothing is read here: the tab reads the text with loadQuery.
    bool readFromURL(const QString& path, const QString& type, VTError* error) override;
    // The file's text (UTF-8, UTF-16 or UTF-32 with a byte-order mark, else UTF-8 when it
    // is valid, else Latin-1); empty without a file, none when the file cannot be read.
    [[nodiscard]] std::optional<QString> loadQuery() const;
    // A query file's text, its encoding detected as loadQuery does; none when it cannot be
    // read.
    [[nodiscard]] static std::optional<QString> readQueryFile(const QString& path);
    // The name the save panel proposes: the file's name, else the display name with
    // ".sql" unless it ends so already.
    [[nodiscard]] QString proposedSaveName() const;
    // Writes "Print document" to the log; nothing is printed.
    void printDocument();

    // The UTF-8 bytes of the tab's text; none, with an error, once the tab is gone, so
    // that a save never writes an empty file in its place.
    QByteArray dataOfType(const QString& type, VTError* error) override;
    // Writes the file; what was written becomes the saved text.
    bool writeToURL(const QString& path, const QString& type, VTError* error) override;
    // File > Save and File > Save As… of the workspace window.
    void customSaveDocument() { saveDocument(); }
    void customSaveDocumentAs() { saveDocumentAs(); }

    // The query tab cleans up first (its running query is cancelled and its recovery
    // file removed), then the document leaves the window and closes.
    void close() override;
    void hasLostFocus() override;
    void hasReceivedFocus() override;

    [[nodiscard]] QString tabTitle() const override;
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetails() const override;

protected:
    QString askForSavePath() override;

private:
    void updateTabTitle(const QString& path);
    // Marks the document edited exactly while the tab's text differs from the saved text.
    void updateEditedState();
    [[nodiscard]] QString currentText() const;

    QPointer<TabViewController> m_queryTabViewController;
    QMetaObject::Connection m_textChangedConnection;
    QMetaObject::Connection m_queryLoadedConnection;
    QString m_savedText;
    // Until the opening text is in the editor, its changes are no edits.
    bool m_awaitingOpeningText = false;
};
