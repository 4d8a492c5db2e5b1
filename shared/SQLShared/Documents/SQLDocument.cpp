/*
 * Ties a tab of SQL text to its file and tracks whether the text has unsaved changes. loadQuery
 * reads the file, the tab's editor holds the text, and currentText reads it back for saving. The
 * edited mark comes from comparing that text with m_savedText, which is renewed when the opening
 * text has settled, when a loader fills an unedited tab and after a successful write. The tab is
 * not owned and may vanish first, so the methods check the pointer before they use it.
 */
#include "SQLDocument.h"

#include "QueryTabQueryLoading.h"
#include "QueryTabViewController.h"
#include "TabModel.h"
#include "TabViewController.h"
#include "VTDispatch.h"
#include "VTLogHelper.h"
#include "VTNotificationCenter.h"
#include "VTTextView.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringDecoder>

#include <atomic>

namespace {

std::atomic<qint64> documentIndex{0};

QString decodeDetectingEncoding(const QByteArray& bytes)
{
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        // With its default flags the decoder drops the byte-order mark, so the mark does not
        // become the first character of the query.
        QStringDecoder decoder(*bom);
        return decoder.decode(bytes);
    }
    // Stateless makes a sequence cut off at the end of the bytes an error; otherwise it would be
    // held back for a later call. The conversion to QString does the decoding, so hasError must be
    // asked after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Latin-1 maps each byte to one character and cannot fail: a lone byte 0xE9, invalid as UTF-8,
    // becomes “é”.
    return QString::fromLatin1(bytes);
}

} // namespace

SQLDocument::SQLDocument(QObject* parent)
    : TabDocument(parent)
{
    connect(this, &VTDocument::filePathChanged, this, &SQLDocument::updateTabTitle);
}

SQLDocument::~SQLDocument() = default;

QString SQLDocument::titleForUntitledDocument()
{
    return QStringLiteral("Untitled %1.sql").arg(++documentIndex);
}

TabViewController* SQLDocument::queryTabViewController() const
{
    return m_queryTabViewController.data();
}

void SQLDocument::setQueryTabViewController(TabViewController* controller)
{
    // The previous tab's signals are cut first, so that changes in its editor no longer touch this
    // document's edited state.
    QObject::disconnect(m_textChangedConnection);
    QObject::disconnect(m_queryLoadedConnection);
    m_queryTabViewController = controller;
    auto* tab = qobject_cast<QueryTabViewController*>(controller);
    if (!tab)
        return;
    // The text the tab opens with (the file's, none for an untitled tab) reaches its editor
    // on the main thread's queue, where it takes the editor's own form (line breaks): the
    // saved text is what the editor shows once it is in.
    m_awaitingOpeningText = true;
    QPointer<QueryTabViewController> guard(tab);
    VTDispatch::main(
        [this, guard] {
            // By the time this runs the tab may be destroyed or replaced; taking the saved text
            // then would record the wrong tab's content.
            if (!guard || guard != m_queryTabViewController)
                return;
            m_awaitingOpeningText = false;
            m_savedText = currentText();
            updateEditedState();
        },
        this);
    if (VTTextView* editor = tab->queryTextView())
        m_textChangedConnection = connect(editor, &QPlainTextEdit::textChanged, this, [this, tab] {
            // A loader's text is the tab's starting point, not an edit.
            if (m_awaitingOpeningText || (tab->queryLoading() && tab->queryLoading()->isLoading()))
                return;
            updateEditedState();
        });
    if (QueryTabQueryLoading* loading = tab->queryLoading())
        m_queryLoadedConnection = connect(loading, &QueryTabQueryLoading::queryLoaded, this, [this] {
            // Text loaded into an unedited tab becomes the new saved text. In an edited tab the
            // old one stays, so the user's changes still count as unsaved.
            if (!isDocumentEdited())
                m_savedText = currentText();
            updateEditedState();
        });
}

QString SQLDocument::currentText() const
{
    const auto* tab = qobject_cast<const QueryTabViewController*>(m_queryTabViewController.data());
    return tab ? tab->currentQuery() : QString();
}

void SQLDocument::updateEditedState()
{
    // currentText gives an empty string once the tab is gone, which would look like an edit if it
    // were compared.
    if (!m_queryTabViewController)
        return;
    const bool differs = currentText() != m_savedText;
    // The change count is touched only when the mark and the comparison disagree, so further
    // typing in an edited document adds nothing. Undoing back to the saved text clears the mark.
    if (differs && !isDocumentEdited())
        updateChangeCount(ChangeDone);
    else if (!differs && isDocumentEdited())
        updateChangeCount(ChangeCleared);
}

QByteArray SQLDocument::dataOfType(const QString&, VTError* error)
{
    if (!qobject_cast<const QueryTabViewController*>(m_queryTabViewController.data())) {
        VTError::assign(error, VTError(QStringLiteral("com.veltrano.tabulo.document"), 4,
                                       QStringLiteral("The query of “%1” is no longer open, so nothing was saved.")
                                           .arg(displayName())));
        return {};
    }
    // No byte-order mark is written, and a file opened as UTF-16 or Latin-1 becomes UTF-8 once
    // saved.
    return currentText().toUtf8();
}

bool SQLDocument::writeToURL(const QString& path, const QString& type, VTError* error)
{
    // The text is taken before the write and stored only on success, so after a failed save the
    // document still compares with the last text that was saved.
    const QString text = currentText();
    if (!TabDocument::writeToURL(path, type, error))
        return false;
    m_savedText = text;
    return true;
}

bool SQLDocument::areResultsVisible() const
{
    const auto* tab = qobject_cast<const QueryTabViewController*>(m_queryTabViewController.data());
    return tab && tab->areResultsVisible();
}

void SQLDocument::toggleResults()
{
    if (auto* tab = qobject_cast<QueryTabViewController*>(m_queryTabViewController.data()))
        tab->toggleResults();
}

void SQLDocument::showServerDatabaseSelector()
{
    if (auto* tab = qobject_cast<QueryTabViewController*>(m_queryTabViewController.data()))
        tab->showServerDatabaseSelector();
}

void SQLDocument::showHistory()
{
    if (auto* tab = qobject_cast<QueryTabViewController*>(m_queryTabViewController.data()))
        tab->showHistory();
}

void SQLDocument::makeWindowControllers()
{
    VTNotificationCenter::defaultCenter().post(NeedWindowNotification, this);
}

bool SQLDocument::readFromURL(const QString&, const QString&, VTError*)
{
    return true;
}

std::optional<QString> SQLDocument::loadQuery() const
{
    if (filePath().isEmpty())
        return QString();
    return readQueryFile(filePath());
}

std::optional<QString> SQLDocument::readQueryFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so without this check a partly read file would
    // pass for the whole text.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return decodeDetectingEncoding(bytes);
}

QString SQLDocument::proposedSaveName() const
{
    if (!filePath().isEmpty())
        return QFileInfo(filePath()).fileName();
    const QString name = displayName();
    // The comparison is case-sensitive: “report” becomes “report.sql”, while “Untitled 3.sql”
    // stays as it is.
    return name.endsWith(QLatin1String(".sql")) ? name : name + QStringLiteral(".sql");
}

QString SQLDocument::askForSavePath()
{
    // Returns a null string when the user cancels the dialog.
    return QFileDialog::getSaveFileName(windowForSheet(), QStringLiteral("Save"), proposedSaveName(),
                                        QStringLiteral("SQL (*.sql)"));
}

void SQLDocument::printDocument()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Print document"));
}

void SQLDocument::updateTabTitle(const QString& path)
{
    // An empty path leaves the title as it was, so an untitled tab keeps its name.
    if (m_queryTabViewController && m_queryTabViewController->tabModel() && !path.isEmpty())
        m_queryTabViewController->tabModel()->setTitle(QFileInfo(path).fileName());
}

void SQLDocument::close()
{
    if (isClosed())
        return;
    // The signals are cut before cleanup, so nothing the tab does to its editor while cleaning up
    // can change the edited state. The pointer is cleared only after cleanup, which needs it, and
    // before the base class closes the document.
    QObject::disconnect(m_textChangedConnection);
    QObject::disconnect(m_queryLoadedConnection);
    if (m_queryTabViewController)
        m_queryTabViewController->cleanup();
    m_queryTabViewController = nullptr;
    TabDocument::close();
}

void SQLDocument::hasLostFocus()
{
    if (m_queryTabViewController)
        m_queryTabViewController->hasLostFocus();
}

void SQLDocument::hasReceivedFocus()
{
    if (m_queryTabViewController)
        m_queryTabViewController->hasReceivedFocus();
}

QString SQLDocument::tabTitle() const
{
    return m_queryTabViewController && m_queryTabViewController->tabModel()
               ? m_queryTabViewController->tabModel()->title()
               : QString();
}

std::shared_ptr<DatabaseConnectionDetails> SQLDocument::databaseConnectionDetails() const
{
    // Null without a tab, so callers must check the result.
    return m_queryTabViewController ? m_queryTabViewController->databaseConnectionDetails() : nullptr;
}
