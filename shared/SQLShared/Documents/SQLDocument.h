#pragma once

#include "TabDocument.h"

#include <QPointer>

#include <optional>

class TabViewController;

// A workspace tab of SQL text: untitled ones are numbered for the process, a file's text is
// read with its encoding detected, and the tab's title follows the file it is saved to.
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

    // The tab's content, given when the document is attached (not owned).
    [[nodiscard]] TabViewController* queryTabViewController() const;
    void setQueryTabViewController(TabViewController* controller);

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

    QPointer<TabViewController> m_queryTabViewController;
};
