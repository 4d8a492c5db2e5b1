/*
 * Creates documents through a registered factory, keeps the list of open ones, and runs the
 * application-wide menu commands. Opening goes from startDocumentForURL, which makes the document
 * and begins reading, through addDocument and window creation to finishReading, and the window is
 * shown last. The controller becomes the parent of a document that has none, so a closed document
 * leaves the list but stays in memory. The recent files live in the user defaults and are read
 * again for each use. Quitting closes the documents one after another and stops at the first
 * refusal.
 */
#include "VTDocumentController.h"

#include "VTDocument.h"
#include "VTErrorAlert.h"
#include "VTUserDefaults.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

VTDocumentController::VTDocumentController()
{
    // The first controller constructed becomes the shared one, so a subclass instance must be made
    // before anything asks for the shared controller.
    if (!s_shared)
        s_shared = this;
}

VTDocumentController::~VTDocumentController()
{
    if (s_shared == this)
        s_shared = nullptr;
}

VTDocumentController& VTDocumentController::sharedDocumentController()
{
    // The result of new is not stored here because the constructor registers itself in s_shared.
    if (!s_shared)
        new VTDocumentController;
    return *s_shared;
}

QList<VTDocument*> VTDocumentController::documents() const
{
    QList<VTDocument*> out;
    for (const auto& d : m_documents)
        if (d)
            out << d.data();
    return out;
}

VTDocument* VTDocumentController::currentDocument() const
{
    if (m_current)
        return m_current;
    // With no current document set, the one added last stands in for it.
    const auto all = documents();
    return all.isEmpty() ? nullptr : all.last();
}

void VTDocumentController::setCurrentDocument(VTDocument* document)
{
    m_current = document;
}

QString VTDocumentController::typeForContentsOfURL(const QString&, VTError*) const
{
    return m_defaultType;
}

// Returns the opened document, or null with nothing left in the list. The path goes to the recent
// files on success and is taken off them when making or reading the document fails.
VTDocument* VTDocumentController::openDocumentWithContentsOfURL(const QString& path, bool display, VTError* error)
{
    if (!m_factory) {
        VTError::assign(error, VTError(QStringLiteral("com.veltrano.tabulo.document"), 4,
                                       QStringLiteral("No kind of document is registered.")));
        return nullptr;
    }
    VTDocument* document = startDocumentForURL(path, typeForContentsOfURL(path, error), error);
    if (!document) {
        // Only files that opened are offered again.
        forgetRecentDocumentURL(path);
        return nullptr;
    }
    addDocument(document);
    // The window is made while the document finishes reading its file, and shown only
    // once it has: a file that fails goes with its window unseen.
    if (display)
        document->makeWindowControllers();
    if (!document->finishReading(error)) {
        removeDocument(document);
        // Fetched before the delete, because the document is what knows its window.
        const QPointer<QWidget> window = document->windowForSheet();
        delete document;
        // Never shown, the window goes now rather than on the loop's next turn.
        if (window)
            QCoreApplication::sendPostedEvents(window, QEvent::DeferredDelete);
        forgetRecentDocumentURL(path);
        return nullptr;
    }
    noteNewRecentDocumentURL(document->filePath());
    if (display)
        document->showWindows();
    return document;
}

// Makes and fully reads a document without listing it, showing it or touching the recent files; a
// caller that wants it listed calls addDocument.
VTDocument* VTDocumentController::makeDocumentForURL(const QString& path, const QString& type, VTError* error)
{
    VTDocument* document = startDocumentForURL(path, type, error);
    if (document && !document->finishReading(error)) {
        delete document;
        return nullptr;
    }
    return document;
}

VTDocument* VTDocumentController::startDocumentForURL(const QString& path, const QString& type, VTError* error)
{
    if (!m_factory) {
        VTError::assign(error, VTError(QStringLiteral("com.veltrano.tabulo.document"), 4,
                                       QStringLiteral("No kind of document is registered.")));
        return nullptr;
    }
    VTDocument* document = m_factory(type);
    // A factory that returns null sets no error here, so callers can get null with nothing to
    // report.
    if (!document)
        return nullptr;
    adopt(document);
    document->setFileType(type);
    // The type and the absolute path are in place before reading, so readFromURL can rely on both.
    document->setFilePath(QFileInfo(path).absoluteFilePath());
    if (!document->readFromURL(document->filePath(), type, error)) {
        delete document;
        return nullptr;
    }
    return document;
}

VTDocument* VTDocumentController::makeUntitledDocument(bool display, VTError* error)
{
    VTDocument* document = makeUntitledDocumentOfType(m_defaultType, error);
    if (!document)
        return nullptr;
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

VTDocument* VTDocumentController::makeUntitledDocumentOfType(const QString& type, VTError* error)
{
    if (!m_factory) {
        VTError::assign(error, VTError(QStringLiteral("com.veltrano.tabulo.document"), 4,
                                       QStringLiteral("No kind of document is registered.")));
        return nullptr;
    }
    VTDocument* document = m_factory(type);
    if (!document)
        return nullptr;
    adopt(document);
    document->setFileType(type);
    // The number is taken after the factory has succeeded, so a failed attempt uses none up.
    // Closing a document does not give its number back: after "Untitled 2" comes "Untitled 3",
    // even if the second was closed.
    document->setUntitledNumber(++m_untitledCount);
    return document;
}

VTDocument* VTDocumentController::newDocument()
{
    VTError error;
    VTDocument* document = makeUntitledDocument(true, &error);
    if (!document && error.isSet())
        QMessageBox::warning(nullptr, QStringLiteral("New"), error.localizedDescription());
    return document;
}

void VTDocumentController::openDocument(QWidget* parent)
{
    // The dialog runs its own event loop, during which the window may be destroyed; the guarded
    // pointer then reads null.
    const QPointer<QWidget> window(parent ? parent->window() : nullptr);
    QFileDialog panel(window);
    panel.setWindowTitle(QStringLiteral("Open"));
    panel.setFileMode(QFileDialog::ExistingFiles);
    if (runModalOpenPanel(panel, m_openPanelNameFilters) != QDialog::Accepted)
        return;
    for (const QString& path : panel.selectedFiles()) {
        // Each file gets its own error, so one that fails is reported and the others are still
        // opened.
        VTError error;
        if (!openDocumentWithContentsOfURL(path, true, &error) && error.isSet())
            presentError(error, window);
    }
}

void VTDocumentController::presentError(const VTError& error, QWidget* window, std::function<void()> done)
{
    VTErrorAlert::showSheetModalForWindow(window, error, std::move(done));
}

int VTDocumentController::runModalOpenPanel(QFileDialog& panel, const QStringList& nameFilters)
{
    if (!nameFilters.isEmpty())
        panel.setNameFilters(nameFilters);
    return panel.exec();
}

void VTDocumentController::adopt(VTDocument* document)
{
    // A closed document leaves the list, not memory: the controller that made it frees it when
    // the controller goes (at the end of the program), so a pointer kept to it stays good until then.
    if (!document->parent())
        document->setParent(this);
}

void VTDocumentController::addDocument(VTDocument* document)
{
    // Adding a listed document again does nothing: it does not become current and no signal is
    // sent.
    if (!document || m_documents.contains(document))
        return;
    m_documents.append(document);
    m_current = document;
    emit documentAdded(document);
}

void VTDocumentController::removeDocument(VTDocument* document)
{
    // A document that is not listed causes no signal, so a repeated removal is harmless to
    // listeners.
    const qsizetype removed = m_documents.removeAll(document);
    // currentDocument() then falls back to the last one in the list.
    if (m_current == document)
        m_current = nullptr;
    if (removed)
        emit documentRemoved(document);
}

QStringList VTDocumentController::recentDocumentURLs() const
{
    return VTUserDefaults::standardUserDefaults().stringArrayForKey(RecentDocumentsKey);
}

void VTDocumentController::noteNewRecentDocumentURL(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList recent = recentDocumentURLs();
    // Removing before prepending moves a known file to the front instead of listing it twice: a,
    // b, c becomes c, a, b when c is opened again.
    recent.removeAll(absolute);
    recent.prepend(absolute);
    // The oldest entries are at the end, so they are the ones dropped beyond the maximum.
    while (recent.size() > maximumRecentDocumentCount)
        recent.removeLast();
    VTUserDefaults::standardUserDefaults().setObject(recent, RecentDocumentsKey);
    emit recentDocumentsChanged();
}

void VTDocumentController::forgetRecentDocumentURL(const QString& path)
{
    if (path.isEmpty())
        return;
    QStringList recent = recentDocumentURLs();
    // The stored list holds absolute paths, so the lookup uses one too. If nothing matched,
    // nothing is written or signalled.
    if (recent.removeAll(QFileInfo(path).absoluteFilePath()) == 0)
        return;
    VTUserDefaults::standardUserDefaults().setObject(recent, RecentDocumentsKey);
    emit recentDocumentsChanged();
}

void VTDocumentController::clearRecentDocuments()
{
    VTUserDefaults::standardUserDefaults().removeObjectForKey(RecentDocumentsKey);
    emit recentDocumentsChanged();
}

void VTDocumentController::fillOpenRecentMenu(QMenu* menu)
{
    // Clearing also deletes the actions the menu owns, and their connections with them, so
    // refilling does not pile up handlers.
    menu->clear();
    QStringList shown;
    // Files that do not exist at the moment are left out of the menu but stay in the stored list,
    // so they show again once they are back.
    for (const QString& path : recentDocumentURLs())
        if (QFileInfo(path).isFile())
            shown << path;
    for (const QString& path : std::as_const(shown)) {
        // With /a/x.db and /b/x.db in the list, both items show the full path; a name that occurs
        // once is shown alone.
        const QString name = QFileInfo(path).fileName();
        // Files of the same name are told apart by their folders.
        const bool nameTwice = std::count_if(shown.cbegin(), shown.cend(), [&](const QString& other) {
                                   return QFileInfo(other).fileName() == name;
                               }) > 1;
        QAction* item = menu->addAction(nameTwice ? path : name);
        item->setToolTip(path);
        item->setData(path);
        // The menu is a window of its own: the alert goes on the window that holds it.
        const QPointer<QWidget> window(menu->parentWidget() ? menu->parentWidget()->window() : nullptr);
        connect(item, &QAction::triggered, this, [this, path, window] {
            VTError error;
            if (!openDocumentWithContentsOfURL(path, true, &error) && error.isSet())
                presentError(error, window);
        });
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Clear Menu"));
    clear->setObjectName(QStringLiteral("clearRecentDocuments"));
    clear->setEnabled(!shown.isEmpty());
    connect(clear, &QAction::triggered, this, &VTDocumentController::clearRecentDocuments);
}

void VTDocumentController::closeAllDocuments(const std::function<void(bool)>& done)
{
    // A guarded copy of the list, because close() takes documents out of the real one and a
    // document may be destroyed while a question is open.
    QList<QPointer<VTDocument>> remaining;
    for (VTDocument* document : documents())
        remaining << document;
    closeDocumentsFrom(remaining, done);
}

// Handles one document and calls itself for the rest from the answer. With A, B and C, if A closes
// and B is cancelled, done gets false, A stays closed and C is never asked.
void VTDocumentController::closeDocumentsFrom(QList<QPointer<VTDocument>> remaining, std::function<void(bool)> done)
{
    // Documents closed or destroyed since the list was made need no question.
    while (!remaining.isEmpty() && (!remaining.first() || remaining.first()->isClosed()))
        remaining.removeFirst();
    if (remaining.isEmpty()) {
        if (done)
            done(true);
        return;
    }
    const QPointer<VTDocument> document = remaining.takeFirst();
    // The answer may come after the controller has gone, so it is guarded like the document.
    const QPointer<VTDocumentController> self(this);
    // The question about unsaved changes may end later (a sheet): the rest waits for it.
    document->canClose([self, document, remaining, done](bool mayClose) {
        if (!self)
            return;
        if (!mayClose) {
            if (done)
                done(false);
            return;
        }
        if (document)
            document->close();
        self->closeDocumentsFrom(remaining, done);
    });
}

void VTDocumentController::terminate()
{
    // Quitting waits for the last answer; one cancelled question leaves the program running.
    closeAllDocuments([](bool allClosed) {
        if (allClosed)
            QCoreApplication::quit();
    });
}

void VTDocumentController::showAbout(QWidget* parent)
{
    // A registered handler replaces the standard box entirely.
    if (m_aboutHandler) {
        m_aboutHandler(parent);
        return;
    }
    const QString name = QGuiApplication::applicationDisplayName();
    QMessageBox::about(parent, QStringLiteral("About %1").arg(name),
                       QStringLiteral("%1\nVersion %2").arg(name, QCoreApplication::applicationVersion()));
}

void VTDocumentController::showPreferences()
{
    // Without a handler the menu item does nothing.
    if (m_preferencesHandler)
        m_preferencesHandler();
}

void VTDocumentController::connectApplicationMenuItems(QWidget* window)
{
    static const char* const connectedProperty = "vtApplicationMenuItemsConnected";
    // The mark on the window makes this a one-time step. It is needed because setWindow can pass
    // the same window again, and the lambda connections below cannot be made unique by Qt.
    if (!window || window->property(connectedProperty).toBool())
        return;
    window->setProperty(connectedProperty, true);
    // The lambdas outlast this call, so they hold a guarded pointer that turns null if the window
    // goes.
    const QPointer<QWidget> parent(window);
    for (QAction* item : window->findChildren<QAction*>()) {
        const QString action = item->objectName();
        if (action == QLatin1String("newDocument"))
            connect(item, &QAction::triggered, this, &VTDocumentController::newDocument);
        else if (action == QLatin1String("openDocument"))
            connect(item, &QAction::triggered, this, [this, parent] { openDocument(parent); });
        else if (action == QLatin1String("terminate"))
            connect(item, &QAction::triggered, this, &VTDocumentController::terminate);
        else if (action == QLatin1String("onAbout"))
            connect(item, &QAction::triggered, this, [this, parent] { showAbout(parent); });
        else if (action == QLatin1String("onPreferences"))
            connect(item, &QAction::triggered, this, &VTDocumentController::showPreferences);
    }
    if (auto* recent = window->findChild<QMenu*>(QStringLiteral("openRecentMenu"))) {
        fillOpenRecentMenu(recent);
        // Rebuilt each time it opens, so that changes to the list or to the files on disk show up.
        connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillOpenRecentMenu(recent); });
    }
}
