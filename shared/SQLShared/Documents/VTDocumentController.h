#pragma once

#include "VTError.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QMenu;
class QWidget;
class VTDocument;

// Keeps the open documents and makes new ones: from a file (one document per opening,
// made by the registered factory) or untitled. Lives on the main thread.
class VTDocumentController : public QObject
{
    Q_OBJECT
public:
    // Makes an empty document of the given type; the application registers its own.
    using DocumentFactory = std::function<VTDocument*(const QString& type)>;

    // The first controller made is the shared one; the application makes its own kind
    // before any document opens, otherwise a plain one is made on first use.
    static VTDocumentController& sharedDocumentController();
    ~VTDocumentController() override;

    void setDocumentFactory(DocumentFactory factory) { m_factory = std::move(factory); }
    void setDefaultType(const QString& type) { m_defaultType = type; }
    [[nodiscard]] const QString& defaultType() const { return m_defaultType; }

    [[nodiscard]] QList<VTDocument*> documents() const;
    [[nodiscard]] VTDocument* currentDocument() const;
    void setCurrentDocument(VTDocument* document);

    // The type of a file; every file is of the default type unless overridden.
    [[nodiscard]] virtual QString typeForContentsOfURL(const QString& path, VTError* error) const;
    // Opens the file in a new document; null (and the reason in `error`) when it fails,
    // and then the file leaves the recent files. No window is made for a failed file.
    VTDocument* openDocumentWithContentsOfURL(const QString& path, bool display, VTError* error);
    // Makes (but does not add or show) a document of `type` that has read the file; null
    // (and the reason in `error`) when it fails.
    VTDocument* makeDocumentForURL(const QString& path, const QString& type, VTError* error);
    // A new untitled document ("Untitled", "Untitled 2", ...).
    VTDocument* makeUntitledDocument(bool display, VTError* error);
    // Makes (but does not add or show) an untitled document of `type`.
    virtual VTDocument* makeUntitledDocumentOfType(const QString& type, VTError* error);

    // File > New: a new untitled document in its own window.
    VTDocument* newDocument();
    // Asks for files to open (a panel on `parent`'s window) and opens each in its own
    // document; a file that fails is told in an alert on that window.
    void openDocument(QWidget* parent = nullptr);
    // Tells why a file could not be opened, in an alert on `window` (on its own when
    // there is none); `done` runs once it was closed.
    virtual void presentError(const VTError& error, QWidget* window, std::function<void()> done = {});
    // The file kinds the open panel offers ("SQLite files (*.db)"); none means any file.
    void setOpenPanelNameFilters(const QStringList& filters) { m_openPanelNameFilters = filters; }
    // Runs the open panel; `nameFilters` restrict what can be chosen. Returns
    // QDialog::Accepted when files were chosen.
    virtual int runModalOpenPanel(QFileDialog& panel, const QStringList& nameFilters);

    void addDocument(VTDocument* document);
    void removeDocument(VTDocument* document);

    // The files opened or saved last, newest first (at most maximumRecentDocumentCount),
    // kept in the user defaults under RecentDocumentsKey.
    static inline const QString RecentDocumentsKey = QStringLiteral("RecentDocumentPaths");
    static constexpr int maximumRecentDocumentCount = 10;
    [[nodiscard]] QStringList recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const QString& path);
    // Drops `path` from the list: a file that failed to open is not offered again.
    void forgetRecentDocumentURL(const QString& path);
    void clearRecentDocuments();
    // Fills an Open Recent menu: one item per recent file that still exists, then
    // "Clear Menu".
    void fillOpenRecentMenu(QMenu* menu);

    // Asks each document in turn whether it may close (unsaved changes are offered for
    // saving) and closes it; `done` gets false as soon as one stays open.
    void closeAllDocuments(const std::function<void(bool allClosed)>& done);
    // File > Quit: closes every document as closeAllDocuments does, then quits.
    void terminate();
    // File > About; the application shows its own About box through `handler`, else a
    // standard one with the application's name and version is shown.
    void setAboutHandler(std::function<void(QWidget* parent)> handler) { m_aboutHandler = std::move(handler); }
    void showAbout(QWidget* parent);
    // File > Preferences…: the application shows its preferences window through
    // `handler`; without one the item does nothing.
    void setPreferencesHandler(std::function<void()> handler) { m_preferencesHandler = std::move(handler); }
    void showPreferences();
    // Connects the application's standard items of a document window (found by object
    // name: "newDocument", "openDocument", the menu "openRecentMenu", "terminate",
    // "onAbout", "onPreferences") to this controller.
    void connectApplicationMenuItems(QWidget* window);

signals:
    void documentAdded(VTDocument* document);
    void documentRemoved(VTDocument* document);
    // The list of recent files changed.
    void recentDocumentsChanged();

protected:
    VTDocumentController();

private:
    // makeDocumentForURL() without waiting for what readFromURL left running.
    VTDocument* startDocumentForURL(const QString& path, const QString& type, VTError* error);
    static inline VTDocumentController* s_shared = nullptr;

    void adopt(VTDocument* document);

    void closeDocumentsFrom(QList<QPointer<VTDocument>> remaining, std::function<void(bool)> done);

    DocumentFactory m_factory;
    std::function<void(QWidget*)> m_aboutHandler;
    std::function<void()> m_preferencesHandler;
    QStringList m_openPanelNameFilters;
    QString m_defaultType = QStringLiteral("SQLite");
    QList<QPointer<VTDocument>> m_documents;
    QPointer<VTDocument> m_current;
    int m_untitledCount = 0;
};
