/*
 * Shows loaded SQL read-only and, on accept, runs it in one transaction off the main thread. The
 * setters just keep values for later: buildWindow makes the widgets, then windowDidLoad fills them
 * and starts the loader, so the setters have to come first and a title set afterwards does not
 * reach the labels. The loader's result and the run's result both return through VTDispatch::main
 * to queryLoaded, queryFailedToLoad or statementsDidRun. The flags m_loaded and m_running, changed
 * there and in onAccept, decide whether a run may start and whether the sheet may be cancelled.
 */
#include "VTSQLPreviewSQLConfirmWindowController.h"

#include "CoderTheme.h"
#include "DatabaseConnectionDetails.h"
#include "DatabaseConnectionPool.h"
#include "ProgressWindowController.h"
#include "SQLHighlighter.h"
#include "SheetButtonBox.h"
#include "VTDatabaseClient.h"
#include "VTDispatch.h"
#include "VTErrorAlert.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTQueryDetails.h"
#include "VTQueryLoader.h"
#include "VTQueryLoaderDelegate.h"
#include "VTQuerySplitter.h"
#include "VTTextView.h"
#include "VTTextViewCompletionDelegateHelper.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The loader holds its delegate weakly and may report on any thread, even after the
// sheet has gone: this small object outlives neither and hops to the main thread.
class VTSQLPreviewSQLConfirmWindowController::LoaderDelegate : public VTQueryLoaderDelegate
{
public:
    explicit LoaderDelegate(VTSQLPreviewSQLConfirmWindowController* sheet) : m_sheet(sheet) {}

    void queryLoader(VTQueryLoader&, const QString& loadedQuery) override
    {
        // The lambda captures its own copy of the QPointer, not this, so it stays valid even if
        // the delegate is destroyed before the main thread gets to it.
        VTDispatch::main([sheet = m_sheet, loadedQuery] {
            if (sheet)
                sheet->queryLoaded(loadedQuery);
        });
    }

    void queryLoader(VTQueryLoader&, const VTError& error) override
    {
        VTDispatch::main([sheet = m_sheet, error] {
            if (sheet)
                sheet->queryFailedToLoad(error);
        });
    }

private:
    // Turns null by itself when the sheet is destroyed; the lambdas test it on the main thread,
    // where widgets are deleted, so the sheet cannot vanish between test and call.
    QPointer<VTSQLPreviewSQLConfirmWindowController> m_sheet;
};

VTSQLPreviewSQLConfirmWindowController::VTSQLPreviewSQLConfirmWindowController(QWidget* parent)
    : SheetController(parent)
{
}

// The order of destruction matters: m_completionHelper is a member and dies right after this body,
// while the text view is a child widget and dies later, in the base class destructor. The
// highlighter holds a raw pointer to the helper, so it has to be detached here.
VTSQLPreviewSQLConfirmWindowController::~VTSQLPreviewSQLConfirmWindowController()
{
    // The highlighter asks the helper for names until the text view goes.
    if (m_queryTextView)
        m_queryTextView->setSyntaxHighlighter(nullptr);
}

// Defined here because the header only forward-declares the class and QPointer needs the complete
// type for the conversion. Null before the first accept.
ProgressWindowController* VTSQLPreviewSQLConfirmWindowController::progressWindowController() const
{
    return m_progressWindowController;
}

void VTSQLPreviewSQLConfirmWindowController::setDatabaseConnectionDetails(
    const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // Keeps the result of copy() instead of sharing the caller's object; null details clear the
    // field, and accepting then ends in an error.
    m_details = details ? details->copy() : nullptr;
}

void VTSQLPreviewSQLConfirmWindowController::setKeywords(const QStringList& keywords, const QStringList& functions,
                                                         const std::shared_ptr<SQLMetadataTokenizerOptions>& options)
{
    m_keywords = keywords;
    m_functions = functions;
    m_options = options;
}

void VTSQLPreviewSQLConfirmWindowController::setTitle(const QString& title, const QString& information,
                                                      const QString& acceptTitle, const QString& progressTitle)
{
    m_titleString = title;
    m_informationString = information;
    m_acceptTitleString = acceptTitle;
    m_progressTitleString = progressTitle;
}

void VTSQLPreviewSQLConfirmWindowController::buildWindow()
{
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout();
    m_iconImageView = new QLabel(this);
    m_iconImageView->setObjectName(QStringLiteral("iconImageView"));
    m_iconImageView->setFixedSize(64, 64);
    head->addWidget(m_iconImageView, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    m_titleTextField = new QLabel(this);
    m_titleTextField->setObjectName(QStringLiteral("titleTextField"));
    m_titleTextField->setWordWrap(true);
    QFont bold = m_titleTextField->font();
    bold.setBold(true);
    m_titleTextField->setFont(bold);
    m_detailsTextField = new QLabel(this);
    m_detailsTextField->setObjectName(QStringLiteral("detailsTextField"));
    m_detailsTextField->setWordWrap(true);
    texts->addWidget(m_titleTextField);
    texts->addWidget(m_detailsTextField);
    texts->addStretch(1);
    head->addLayout(texts, 1);
    layout->addLayout(head);

    m_queryTextView = new VTTextView(this);
    m_queryTextView->setObjectName(QStringLiteral("queryTextView"));
    layout->addWidget(m_queryTextView, 1);

    QDialogButtonBox* buttons = SheetButtonBox::add(
        layout, this, QStringLiteral("OK"), [this] { onAccept(); }, [this] { onCancel(); }, true);
    // The lookup goes by object name, so these strings have to match the names SheetButtonBox::add
    // gives its buttons; findChild returns null for an unknown name.
    m_acceptButton = buttons->findChild<QPushButton*>(QStringLiteral("acceptButton"));
    m_cancelButton = buttons->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    // Nothing can be accepted before the statements are shown.
    m_acceptButton->setEnabled(false);
}

void VTSQLPreviewSQLConfirmWindowController::windowDidLoad()
{
    if (m_details)
        m_iconImageView->setPixmap(m_details->iconLarge().pixmap(64, 64));
    m_acceptButton->setText(m_acceptTitleString);
    m_titleTextField->setText(m_titleString);
    m_detailsTextField->setText(m_informationString);

    m_completionHelper = std::make_unique<VTTextViewCompletionDelegateHelper>();
    if (m_details)
        m_completionHelper->setDatabaseConnectionDetails(m_details->copy());
    auto* highlighter = new SQLHighlighter(static_cast<QPlainTextEdit*>(m_queryTextView));
    if (m_options)
        highlighter->setSqlPreParsingOptions(*m_options);
    // The highlighter gets a raw pointer either way, so a delegate set by the caller has to
    // outlive its use by the text view.
    highlighter->setSqlDelegate(m_highlighterDelegate ? m_highlighterDelegate : m_completionHelper.get());
    m_queryTextView->setSyntaxHighlighter(highlighter);
    const VTPreferencesDelegateHelper& switches = VTPreferencesDelegateHelper::sharedInstance();
    m_queryTextView->applyEditorSwitches(switches.showLineNumbers(), switches.enableSyntaxHighlighting());
    m_queryTextView->setReadOnly(true);
    highlighter->updateKeywordCache(m_keywords, m_functions);
    applyThemeFont();

    if (m_queryLoader) {
        // The member is what keeps the delegate alive, since the loader does not own it. It is set
        // before loading begins so that even an immediate result finds a receiver.
        m_loaderDelegate = std::make_shared<LoaderDelegate>(this);
        m_queryLoader->setDelegate(m_loaderDelegate);
        m_queryLoader->beginLoadingQuery(m_details);
    }
}

// Leaves the font alone when there is no current theme or the theme names no font.
void VTSQLPreviewSQLConfirmWindowController::applyThemeFont()
{
    if (const CoderTheme::Pointer theme = CoderTheme::currentTheme()) {
        if (theme->font())
            m_queryTextView->setFont(*theme->font());
    }
}

void VTSQLPreviewSQLConfirmWindowController::queryLoaded(const QString& query)
{
    m_queryTextView->setPlainText(query);
    applyThemeFont();
    m_loaded = true;
    // Blank text counts as loaded but cannot be accepted: for a query of two spaces and a newline,
    // trimmed() is empty and the button stays off.
    m_acceptButton->setEnabled(!query.trimmed().isEmpty());
}

void VTSQLPreviewSQLConfirmWindowController::queryFailedToLoad(const VTError& error)
{
    // The error text goes into the same view that onAccept reads its SQL from, so m_loaded and the
    // button are both cleared below to keep the message from being run as a statement.
    m_queryTextView->setPlainText(error.localizedDescription());
    applyThemeFont();
    m_loaded = false;
    m_acceptButton->setEnabled(false);
}

void VTSQLPreviewSQLConfirmWindowController::onAccept()
{
    // Accept is enabled only while there is loaded text and nothing runs.
    if (!m_acceptButton || !m_acceptButton->isEnabled() || !m_loaded || m_running)
        return;
    // A failed run leaves the sheet open with its ended progress sheet still referenced, so a
    // further accept retires that one before making a new one.
    if (m_progressWindowController) {
        m_progressWindowController->hide();
        m_progressWindowController->deleteLater();
    }
    m_progressWindowController = new ProgressWindowController(this);
    m_progressWindowController->setLabelString(m_progressTitleString);
    m_progressWindowController->beginSheetModalForWindow(this, {});
    m_running = true;
    m_acceptButton->setEnabled(false);

    // The text is taken here: no widget is read off the main thread.
    const QString text = m_queryTextView->toPlainText();
    const std::shared_ptr<DatabaseConnectionDetails> details = m_details;
    const QPointer<VTSQLPreviewSQLConfirmWindowController> self(this);
    // The lambda owns copies of the text and a share of the details, so the run goes on to its end
    // even if the sheet is destroyed meanwhile; just the report back is dropped.
    VTDispatch::global([self, text, details] {
        // Stays unset when all goes well; statementsDidRun takes an unset error as success.
        VTError error;
        QList<VTQueryDetails> statements;
        if (details) {
            const std::shared_ptr<VTQuerySplitter> splitter = details->createQuerySplitter();
            splitter->setQueryToSplit(text);
            statements = splitter->splitQueries();
        }
        if (!details) {
            error = VTError(ErrorDomain, NothingToRunErrorCode, QStringLiteral("There is no database to run the statements on."));
        } else if (statements.isEmpty()) {
            error = VTError(ErrorDomain, NothingToRunErrorCode, QStringLiteral("There are no statements to run."));
        } else {
            // The callback uses statements by reference and error is read right after this call,
            // so both rely on ExecuteQuery finishing the callback before it returns.
            DatabaseConnectionPool::ExecuteQuery(
                [&statements](const std::shared_ptr<VTDatabaseClient>& client, VTError* runError) {
                    if (!client->beginTransaction(runError))
                        return;
                    for (const VTQueryDetails& statement : statements) {
                        // With three statements of which the second fails, the first is rolled
                        // back, the third is never sent, and runError carries the second's error
                        // to the sheet.
                        if (!client->executeNonQuery(statement.targetQuery(), runError)) {
                            // The statement's error is the one to tell, not the rollback's.
                            VTError ignored;
                            client->rollbackTransaction(&ignored);
                            return;
                        }
                    }
                    client->commitTransaction(runError);
                },
                details, &error);
        }
        VTDispatch::main([self, error] {
            if (self)
                self->statementsDidRun(error);
        });
    });
}

void VTSQLPreviewSQLConfirmWindowController::statementsDidRun(const VTError& error)
{
    m_running = false;
    // The progress sheet ends before anything else is shown or closed, so an error alert does not
    // compete with it.
    if (m_progressWindowController)
        m_progressWindowController->endSheetWithReturnCode(0);
    // Lets the user try again after a failure; the text view still holds the same statements.
    m_acceptButton->setEnabled(m_loaded);
    if (!error.isSet()) {
        endSheetWithReturnCode(1);
        return;
    }
    VTErrorAlert::showSheetModalForWindow(this, error);
}

void VTSQLPreviewSQLConfirmWindowController::onCancel()
{
    // Closing now would hide the outcome, since nothing here can stop statements already handed to
    // the global queue.
    if (m_running)
        return;
    endSheetWithReturnCode(0);
}

void VTSQLPreviewSQLConfirmWindowController::reject()
{
    // Goes through onCancel so that this way out also respects m_running and ends with code 0.
    onCancel();
}
