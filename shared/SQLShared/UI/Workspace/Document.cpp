/*
 * Runs one workspace window: a toolbar and menus, a database tree on the left, the tabs on the
 * right, and a title and rating line around them. makeWindowControllers builds the widgets,
 * restores the frame and schedules the first connection dialog, whose result feeds the tree and
 * the tabs. Tabs enter through addSQLDocumentToWindow or addTableDesignerDocumentToWindow, which
 * make the workspace the document's parent, and leave through removeDocumentFromWindow. The tab
 * and tree controllers report back as delegates, and tabWasSelected and tabDidClose then refresh
 * the buttons, title and saved state. Closing sets m_closing first, so that late tab callbacks
 * leave the window alone.
 */
#include "Document.h"

#include "DatabaseConnectionDetails.h"
#include "DatabaseTreeViewController.h"
#include "MainTabViewController.h"
#include "NewConnectionWindowController.h"
#include "QueryTabViewController.h"
#include "SQLDocument.h"
#include "StaticQueryLoader.h"
#include "TabViewController.h"
#include "TableDesignerDocument.h"
#include "TableDesignerViewController.h"
#include "TabuloAppStateHelper.h"
#include "VTAppRatingPrompt.h"
#include "VTAssert.h"
#include "VTDebounce.h"
#include "VTDocumentController.h"
#include "VTFormat.h"
#include "VTLogHelper.h"
#include "VTNotificationCenter.h"
#include "VTResourceLoader.h"
#include "VTTextView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// These names are the keys handed to VTDebounce. They must differ, so that a sidebar request and a
// results request are not taken for one another.
const QString ToggleSidebarRequest = QStringLiteral("Document.doToggleSidebar");
const QString ToggleResultsRequest = QStringLiteral("Document.doToggleResults");
constexpr int DividerAnimationMilliseconds = 150;

// The check passes when no application object exists, because there is then no main thread to
// compare with.
#define DOCUMENT_ASSERT_MAIN_THREAD(text)                                                          \
    VT_ASSERT(!QCoreApplication::instance()                                                        \
                  || QThread::currentThread() == QCoreApplication::instance()->thread(),           \
              text)

// The images the toolbar's segments show; a build without them is broken.
void assertSidebarImages()
{
    // A static local is initialised once per process, so the icons are looked up for the first
    // workspace and later ones skip the loop.
    static const bool checked = [] {
        for (const char* name : {"SidebarLeft-Off", "SidebarLeft-On", "SidebarBottom-Off", "SidebarBottom-On"}) {
            VT_ASSERT(!VTResourceLoader::icon(QString::fromLatin1(name)).isNull(),
                      vtFormat(QStringLiteral("Image %@ does not exist."), QString::fromLatin1(name)));
        }
        return true;
    }();
    (void)checked;
}

// sidebarImage("Left", true) gives "SidebarLeft-On". The results must stay among the four names
// that assertSidebarImages checks.
QString sidebarImage(const char* side, bool on)
{
    return vtFormat(QStringLiteral("Sidebar%@-%@"), QString::fromLatin1(side), on ? QStringLiteral("On") : QStringLiteral("Off"));
}

// Keeps the order of the drop and leaves out URLs that are not local files. Null data or data
// without URLs gives an empty list.
QStringList droppedFileNames(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

// Applies the same test as droppedFileNames but stops at the first hit, which suits the drag-enter
// event, where a yes or no is enough. True here means droppedFileNames finds at least one path in
// the same data.
bool carriesFileNames(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

} // namespace

Document::Document(QObject* parent)
    : VTDocument(parent)
{
    assertSidebarImages();
}

Document::~Document()
{
    // Both controllers can outlive this destructor body, or report while the window is torn down.
    // Clearing the delegates first keeps them from calling into a half-destroyed document.
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->setDelegate(nullptr);
    if (m_mainTabController)
        m_mainTabController->setDelegate(nullptr);
    // The window has no QObject parent, so it is deleted by hand. If it is already gone the
    // pointer is null and the delete does nothing.
    delete m_window.data();
}

void Document::makeWindowControllers()
{
    // A second call keeps the existing window, so callers need not check whether it was built.
    if (m_window)
        return;
    // The order matters: the second step sizes the toolbar spacer and the splitter that loadWindow
    // creates.
    loadWindow();
    windowControllerDidLoadNib();
}

void Document::loadWindow()
{
    auto* window = new QMainWindow;
    window->setObjectName(QStringLiteral("DocumentWindow"));
    // Set before the toolbar and menus are built, since both builders reach the window through
    // this member.
    m_window = window;
    buildToolbar();
    buildMenus();

    auto* central = new QWidget(window);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_documentTitleTextField = new QLabel(central);
    m_documentTitleTextField->setObjectName(QStringLiteral("documentTitleTextField"));
    m_documentTitleTextField->setAlignment(Qt::AlignCenter);
    m_documentTitleTextField->setTextFormat(Qt::RichText);
    layout->addWidget(m_documentTitleTextField);

    m_actualSplitView = new QSplitter(Qt::Horizontal, central);
    m_actualSplitView->setObjectName(QStringLiteral("actualSplitView"));
    // Lets the user drag the tree down to width 0, a state that doToggleSidebar has to cope with.
    m_actualSplitView->setChildrenCollapsible(true);
    m_treeSplitView = new QWidget(m_actualSplitView);
    m_treeSplitView->setObjectName(QStringLiteral("treeSplitView"));
    m_tabSplitView = new QWidget(m_actualSplitView);
    m_tabSplitView->setObjectName(QStringLiteral("tabSplitView"));
    // The containers get their layouts here, because the tab view and the tree view are added
    // further down through layout(), which would otherwise be null.
    for (QWidget* container : {m_treeSplitView, m_tabSplitView}) {
        auto* fill = new QVBoxLayout(container);
        fill->setContentsMargins(0, 0, 0, 0);
    }
    m_actualSplitView->addWidget(m_treeSplitView);
    m_actualSplitView->addWidget(m_tabSplitView);
    // Index 1 is the tab side: it takes up the extra width when the window grows, while the tree
    // keeps its own.
    m_actualSplitView->setStretchFactor(1, 1);
    // The splitter emits this for drags but not for setSizes, so moveDivider has to refresh the
    // button itself when its animation ends.
    connect(m_actualSplitView, &QSplitter::splitterMoved, this, [this] { updateSidebarSegmentedButton(); });
    layout->addWidget(m_actualSplitView, 1);

    m_miscTextView = new QLabel(central);
    m_miscTextView->setObjectName(QStringLiteral("miscTextView"));
    m_miscTextView->setAlignment(Qt::AlignCenter);
    m_miscTextView->setTextFormat(Qt::RichText);
    // The link is followed here, after the click was noted.
    m_miscTextView->setOpenExternalLinks(false);
    // Links can be clicked with the mouse, but the text cannot be selected.
    m_miscTextView->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(m_miscTextView, &QLabel::linkActivated, this, &Document::textViewClickedOnLink);
    layout->addWidget(m_miscTextView);
    window->setCentralWidget(central);

    m_mainTabController = new MainTabViewController(m_tabSplitView);
    m_mainTabController->setDelegate(this);
    m_tabSplitView->layout()->addWidget(m_mainTabController);
    // The controller is a child of the document, while its view is placed in the window. The
    // window may therefore go first, and code that runs late must not count on the view.
    m_databaseTreeViewController = new DatabaseTreeViewController(this);
    m_databaseTreeViewController->setDelegate(this);
    m_treeSplitView->layout()->addWidget(m_databaseTreeViewController->view());

    // Both updates are queued for the next pass of the event loop, so they run after the window
    // has been set up completely.
    updateTitle();
    updateMiscTextField();
}

void Document::buildToolbar()
{
    m_mainToolbar = m_window->addToolBar(QStringLiteral("mainToolbar"));
    m_mainToolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_mainToolbar->setMovable(false);
    m_mainToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    m_connectButton = new QToolButton(m_mainToolbar);
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_connectButton->setText(tr("Connect"));
    m_connectButton->setIcon(VTResourceLoader::icon(QStringLiteral("ConnectionWindowStatusOnline")));
    connect(m_connectButton, &QToolButton::clicked, this, [this] { onConnect(); });
    m_mainToolbar->addWidget(m_connectButton);

    m_newQueryButton = new QToolButton(m_mainToolbar);
    m_newQueryButton->setObjectName(QStringLiteral("newQueryButton"));
    m_newQueryButton->setText(tr("New Query"));
    m_newQueryButton->setIcon(VTResourceLoader::icon(QStringLiteral("ToolbarQuery")));
    connect(m_newQueryButton, &QToolButton::clicked, this, [this] { onNewQuery(); });
    m_mainToolbar->addWidget(m_newQueryButton);

    m_executeQueryButton = new QToolButton(m_mainToolbar);
    m_executeQueryButton->setObjectName(QStringLiteral("executeQueryButton"));
    m_executeQueryButton->setText(tr("Run"));
    m_executeQueryButton->setIcon(VTResourceLoader::icon(QStringLiteral("ToolbarExecute")));
    // Starts disabled, as there is no tab yet. tabWasSelected and tabDidClose change it later, and
    // validateMenuItem reads this same state for several query commands.
    m_executeQueryButton->setEnabled(false);
    connect(m_executeQueryButton, &QToolButton::clicked, this, [this] { onExecute(); });
    m_mainToolbar->addWidget(m_executeQueryButton);

    m_customSpaceToolbarItem = new QWidget(m_mainToolbar);
    m_customSpaceToolbarItem->setObjectName(QStringLiteral("customSpaceToolbarItem"));
    m_mainToolbar->addWidget(m_customSpaceToolbarItem);

    m_sidebarSegmentedControl = new QWidget(m_mainToolbar);
    m_sidebarSegmentedControl->setObjectName(QStringLiteral("sidebarSegmentedControl"));
    auto* segments = new QHBoxLayout(m_sidebarSegmentedControl);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // Segment 0 stands for the database tree and segment 1 for the results.
    // onToolbarSegmentedControl and updateSidebarSegmentedButton rely on the same numbering.
    for (int segment = 0; segment < 2; ++segment) {
        auto* button = new QToolButton(m_sidebarSegmentedControl);
        button->setAutoRaise(false);
        button->setObjectName(segment == 0 ? QStringLiteral("sidebarSegment") : QStringLiteral("resultsSegment"));
        button->setToolTip(segment == 0 ? tr("Show or hide the database tree") : tr("Show or hide the results"));
        // The index is captured by value, so the two buttons report 0 and 1 and not the loop's
        // final value.
        connect(button, &QToolButton::clicked, this, [this, segment] { onToolbarSegmentedControl(segment); });
        segments->addWidget(button);
        m_sidebarSegments[segment] = button;
    }
    m_mainToolbar->addWidget(m_sidebarSegmentedControl);
    // Buttons placed as widgets do not follow the toolbar's own button style.
    for (QToolButton* button : {m_connectButton, m_newQueryButton, m_executeQueryButton})
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

void Document::buildMenus()
{
    QMenuBar* bar = m_window->menuBar();
    // The object name given here is what validateMenuItem uses to recognise most commands.
    // Renaming an item without changing that method makes it fall through to the default, which is
    // enabled.
    const auto add = [this](QMenu* menu, const QString& title, const QString& name, std::function<void()> action,
                            const QKeySequence& keys = {}) {
        QAction* item = menu->addAction(title);
        item->setObjectName(name);
        if (!keys.isEmpty())
            item->setShortcut(keys);
        connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
        return item;
    };

    QMenu* file = bar->addMenu(tr("File"));
    add(file, tr("Connect…"), QStringLiteral("onConnect"), [this] { onConnect(); });
    add(file, tr("New Tab"), QStringLiteral("onNewTab"), [this] { onNewTab(); }, QKeySequence(Qt::CTRL | Qt::Key_T));
    add(file, tr("Save"), QStringLiteral("customSaveDocument"), [this] { onSaveDocument(); }, QKeySequence::Save);
    add(file, tr("Save As…"), QStringLiteral("customSaveDocumentAs"), [this] { onSaveDocumentAs(); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    add(file, tr("Close Tab"), QStringLiteral("onCloseTab"), [this] { onCloseTab(); }, QKeySequence(Qt::CTRL | Qt::Key_W));
    add(file, tr("Print…"), QStringLiteral("printDocument"), [this] { printDocument(); });

    QMenu* query = bar->addMenu(tr("Query"));
    add(query, QueryTabViewController::RunQueryMenuTitle, QStringLiteral("onExecute"), [this] { onExecute(); });
    add(query, tr("Format query"), QStringLiteral("onFormatQuery"), [this] { onFormatQuery(); });
    // validateMenuItem recognises this item and the two case commands below by their English
    // titles, so the wording has to match there. Translating the title would break the match.
    add(query, QStringLiteral("Comment/Uncomment"), QStringLiteral("onCommentUncomment"), [this] { onCommentUncomment(); });
    add(query, QStringLiteral("Uppercase selected text"), QStringLiteral("onUppercaseText"), [this] { onUppercaseText(); });
    add(query, QStringLiteral("Lowercase selected text"), QStringLiteral("onLowercaseText"), [this] { onLowercaseText(); });
    add(query, tr("Go to Line…"), QStringLiteral("onGoToLine"), [this] { onGoToLine(); }, QKeySequence(Qt::CTRL | Qt::Key_L));
    query->addSeparator();
    add(query, tr("History"), QStringLiteral("onHistory"), [this] { onHistory(); });
    add(query, tr("Server and database…"), QStringLiteral("onServerDatabaseSelector"), [this] { onServerDatabaseSelector(); });

    QMenu* view = bar->addMenu(tr("View"));
    add(view, tr("Show or hide the database tree"), QStringLiteral("onHideShowSidebar"), [this] { onHideShowSidebar(); });
    add(view, tr("Show or hide the results"), QStringLiteral("onHideShowResults"), [this] { onHideShowResults(); });
    view->addSeparator();
    // The two tab-switching commands are also matched by title in validateMenuItem, and the same
    // rule holds for their wording.
    add(view, QStringLiteral("Select next tab"), QStringLiteral("onSelectNextTab"), [this] { onSelectNextTab(); },
        QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    add(view, QStringLiteral("Select previous tab"), QStringLiteral("onSelectPreviousTab"), [this] { onSelectPreviousTab(); },
        QKeySequence(Qt::CTRL | Qt::Key_PageUp));

    // The enabled states are worked out again whenever a menu is about to open, and a single
    // opening refreshes the items of all the menus. The search also finds nested menus.
    for (QMenu* menu : bar->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &Document::validateMenuItems);
}

QMenuBar* Document::menuBar() const
{
    // Null until makeWindowControllers has run, and again once the window is gone.
    // validateMenuItems tests for that.
    return m_window ? m_window->menuBar() : nullptr;
}

void Document::windowControllerDidLoadNib()
{
    // Equal minimum and maximum sizes fix the spacer at 250 by 32, so the toolbar cannot stretch
    // or squeeze it.
    m_customSpaceToolbarItem->setMinimumSize(250, 32);
    m_customSpaceToolbarItem->setMaximumSize(250, 32);

    const QRect frame = TabuloAppStateHelper::sharedInstance().mainWindowSize();
    m_window->setGeometry(frame);
    // A frame at the origin is moved to the middle of the screen. For instance, a 1000 by 700
    // frame on an available area of 1920 by 1040 starting at (0, 0) ends up at (460, 170). Frames
    // at any other position are used as they are.
    if (frame.topLeft() == QPoint(0, 0)) {
        if (const QScreen* screen = m_window->screen()) {
            QRect centred = frame;
            centred.moveCenter(screen->availableGeometry().center());
            m_window->setGeometry(centred);
        }
    }
    // The tree gets its default width and the tabs the rest. The lower bound of 1 keeps the second
    // size positive when the stored frame is narrower than the tree's default.
    m_actualSplitView->setSizes({DefaultTreeWidth, std::max(frame.width() - DefaultTreeWidth, 1)});
    setWindow(m_window);

    // The block and the timers it starts run later, so they hold a weak pointer and do nothing if
    // the document has been destroyed by then.
    QPointer<Document> weakSelf(this);
    m_initialConnectionBlock = [weakSelf] {
        if (!weakSelf)
            return;
        // A window opened for a query file opens it in a tab once connected.
        if (weakSelf->fileType() == SQLDocumentType && !weakSelf->filePath().isEmpty()) {
            // The path is copied now, so the dialog opened after the delay uses the file known at
            // this moment even if the document's path changes meanwhile.
            const QString path = weakSelf->filePath();
            QTimer::singleShot(OpenConnectionDelayMilliseconds, weakSelf, [weakSelf, path] {
                if (weakSelf)
                    weakSelf->openConnectionDialogWithURL(path);
            });
            return;
        }
        VTLogHelper::sharedInstance().logMessage(
            QStringLiteral("Going to request openConnectionDialog (nil == initialConnectionBlock)"));
        QTimer::singleShot(OpenConnectionDelayMilliseconds, weakSelf, [weakSelf] {
            if (weakSelf)
                weakSelf->openConnectionDialog();
        });
    };
    QTimer::singleShot(InitialConnectionDelayMilliseconds, this, [this] {
        // The block is moved out and the member cleared before it is called, so it runs at most
        // once. If the member was emptied during the delay, no dialog is requested.
        auto block = std::move(m_initialConnectionBlock);
        m_initialConnectionBlock = nullptr;
        if (block)
            block();
    });

    m_window->setAcceptDrops(true);
    updateSidebarSegmentedButton();
}

QWidget* Document::windowForSheet() const
{
    // The result can be null: without a window of its own the document falls back on the
    // application's active window, and there may be none.
    DOCUMENT_ASSERT_MAIN_THREAD("windowForSheet must be on the main thread.");
    if (m_window)
        return m_window;
    return QApplication::activeWindow();
}

QToolButton* Document::sidebarSegment(int segment) const
{
    // Any index other than 0 or 1 gives null instead of reading past the array.
    return segment >= 0 && segment < 2 ? m_sidebarSegments[segment] : nullptr;
}

NewConnectionWindowController* Document::connectionWindowViewController() const
{
    return m_connectionWindowViewController;
}

void Document::openConnectionDialog()
{
    DOCUMENT_ASSERT_MAIN_THREAD("openConnectionDialog must be on the main thread.");
    // Passes no follow-up step: after a successful connection the tree, tabs and labels are
    // updated, and that is all.
    openConnectionDialogWithBlock(nullptr);
}

void Document::openConnectionDialogWithBlock(
    std::function<void(const std::shared_ptr<DatabaseConnectionDetails>&)> block)
{
    DOCUMENT_ASSERT_MAIN_THREAD("openConnectionDialogWithBlock must be on the main thread.");
    auto& log = VTLogHelper::sharedInstance();
    log.logMessage(QStringLiteral("openConnectionDialogWithBlock entered"));
    QWidget* window = windowForSheet();
    // A missing window is logged but does not stop the dialog. It is then created without a
    // parent, and the raise and activate calls below are skipped.
    if (!window)
        log.logMessage(QStringLiteral("openConnectionDialogWithBlock has no target window."));
    if (window) {
        window->raise();
        window->activateWindow();
    }

    // The sheet before is replaced; one that is still open goes with its window.
    auto* sheet = new NewConnectionWindowController(window);
    // Remembered so that connectionWindowViewController can hand out the latest sheet.
    m_connectionWindowViewController = sheet;
    // The callback runs when the sheet ends, which may be long after this method returned. Both
    // the document and the sheet are held weakly because either may be gone by then.
    QPointer<Document> weakSelf(this);
    QPointer<NewConnectionWindowController> weakSheet(sheet);
    sheet->beginSheetModalForWindow(window, [weakSelf, weakSheet, block](qint64 returnCode) {
        // A return code of 1 means the dialog was accepted. With any other code the tree and the
        // tabs keep the connections they had.
        if (returnCode != 1 || !weakSelf || !weakSheet)
            return;
        const std::shared_ptr<DatabaseConnectionDetails> details = weakSheet->databaseConnectionDetails();
        if (!details)
            return;
        // The tree is filled before the block runs, because a tab added by the block asks the tree
        // for its connection first. The tree, the waiting tabs and the block are handed separate
        // copies.
        weakSelf->m_databaseTreeViewController->initializeWithConnectionDetails(details->copy());
        weakSelf->m_mainTabController->dealWithAnyTabsThatDoNotHaveConnectionsYet(details->copy());
        weakSelf->updateTitle();
        weakSelf->updateMiscTextField();
        if (block)
            block(details->copy());
    });
}

void Document::openConnectionDialogWithURL(const QString& path)
{
    DOCUMENT_ASSERT_MAIN_THREAD("openConnectionDialogWithURL must be on the main thread.");
    QPointer<Document> weakSelf(this);
    openConnectionDialogWithBlock([weakSelf, path](const std::shared_ptr<DatabaseConnectionDetails>& details) {
        if (!weakSelf)
            return;
        // A file that cannot be read still gives a tab, but an empty one. The text is placed in
        // the editor and not run, as the last argument is false.
        const QString text = SQLDocument::readQueryFile(path).value_or(QString());
        weakSelf->addQueryTabWithQueryLoader(std::make_shared<StaticQueryLoader>(text), details, false);
    });
}

bool Document::canOpenConnectDialog() const
{
    if (!m_window)
        return true;
    // Only dialogs inside this window's object tree that are visible and are windows in their own
    // right count as a block. Hidden ones, and dialogs embedded as plain widgets, do not.
    for (const QDialog* dialog : m_window->findChildren<QDialog*>()) {
        if (dialog->isVisible() && dialog->isWindow())
            return false;
    }
    return true;
}

int Document::dividerPosition() const
{
    // The first size is the width of the tree, since the tree container was added first. Without a
    // splitter, or with an empty one, the answer is 0.
    const QList<int> sizes = m_actualSplitView ? m_actualSplitView->sizes() : QList<int>();
    return sizes.isEmpty() ? 0 : sizes.first();
}

bool Document::isSideBarVisible() const
{
    // A sliver of up to 30 pixels counts as hidden: 30 gives false and 31 gives true.
    return dividerPosition() > 30;
}

QString Document::documentTitleString() const
{
    // The label shows rich text, so the application name is escaped here and the tab title below.
    // A tab called "a<b" then appears as typed and is not read as markup.
    const QString name = QApplication::applicationDisplayName().toHtmlEscaped();
    QString html = QStringLiteral("<div align=\"center\"><img src=\":/images/AppIcon.svg\" width=\"16\" height=\"16\" "
                                  "style=\"vertical-align: middle\"/> %1")
                       .arg(name);
    if (TabDocument* selected = m_mainTabController ? m_mainTabController->currentlySelectedDocument() : nullptr) {
        html += QStringLiteral("<span style=\"color: #a6a6a6\">%1</span>")
                    .arg(vtFormat(QStringLiteral(" \u2014 %@"), selected->tabTitle()).toHtmlEscaped());
    }
    return html + QStringLiteral("</div>");
}

void Document::updateTitle()
{
    // The title is read when the queued call runs, so it reflects the tab selection after the
    // current event has been handled and not a state halfway through a change.
    QPointer<Document> weakSelf(this);
    QTimer::singleShot(0, this, [weakSelf] {
        // The labels go with the window, which a closed workspace deletes.
        if (weakSelf && weakSelf->m_window && weakSelf->m_documentTitleTextField)
            weakSelf->m_documentTitleTextField->setText(weakSelf->documentTitleString());
    });
}

void Document::updateMiscTextField()
{
    QPointer<Document> weakSelf(this);
    QTimer::singleShot(0, this, [weakSelf] {
        if (!weakSelf || !weakSelf->m_window || !weakSelf->m_miscTextView)
            return;
        const VTAppRatingPrompt& prompt = VTAppRatingPrompt::sharedInstance();
        // The rating line appears only in a workspace without tabs. Opening the first tab clears
        // it through tabWasSelected.
        if (weakSelf->m_mainTabController->numberOfTabs() == 0 && prompt.shouldPromptNow())
            weakSelf->m_miscTextView->setText(ratingLine(prompt.ratingsURL()));
        else
            weakSelf->m_miscTextView->clear();
    });
}

QString Document::ratingLine(const QUrl& ratingsURL)
{
    const QString name = QApplication::applicationDisplayName().toHtmlEscaped();
    // Name and address go in through one arg call, which replaces both markers in a single pass.
    // Two chained calls could mistake a percent sequence from the first value for a marker.
    // Escaping turns an ampersand in the address into "&amp;", as an HTML attribute needs.
    return QStringLiteral("<span style=\"color: black\">Enjoying %1? Please consider "
                          "<a href=\"%2\" style=\"color: black; text-decoration: underline\">rating</a> it!</span>")
        .arg(name, ratingsURL.toString(QUrl::FullyEncoded).toHtmlEscaped());
}

void Document::textViewClickedOnLink(const QString& link)
{
    VTLogHelper::sharedInstance().logEvent(QStringLiteral("Rate"), {{QStringLiteral("From"), QStringLiteral("Document")}});
    // The rating is recorded before the line is refreshed, so that shouldPromptNow is asked with
    // that already known.
    VTAppRatingPrompt::sharedInstance().userHasRatedCurrentVersion();
    updateMiscTextField();
    QDesktopServices::openUrl(QUrl(link));
}

void Document::onConnect()
{
    // Does nothing while another dialog of this window is showing, which keeps connection sheets
    // from piling up.
    if (canOpenConnectDialog())
        openConnectionDialog();
}

SQLDocument* Document::selectedQueryDocument() const
{
    // Null both when no tab is selected and when the selected tab is not a query, such as a table
    // designer. The callers treat the two cases alike and do nothing.
    return m_mainTabController ? qobject_cast<SQLDocument*>(m_mainTabController->currentlySelectedDocument()) : nullptr;
}

void Document::onExecute()
{
    // The log names the document noted by setWindowControllerDocument, while the query that runs
    // is chosen by the tab controller.
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Current document is: %@"),
                                             m_windowControllerDocument ? m_windowControllerDocument->displayName()
                                                                        : QStringLiteral("(null)"));
    m_mainTabController->executeCurrentQuery();
}

void Document::onCommentUncomment()
{
    m_mainTabController->onCommentUncomment();
}

void Document::onFormatQuery()
{
    m_mainTabController->onFormatQuery();
}

void Document::onUppercaseText()
{
    m_mainTabController->onUppercaseText();
}

void Document::onLowercaseText()
{
    m_mainTabController->onLowercaseText();
}

void Document::onGoToLine()
{
    SQLDocument* document = selectedQueryDocument();
    // Each step may come up empty: no query tab, a controller of another kind, or no text view.
    // The command is then dropped silently.
    auto* tab = document ? qobject_cast<QueryTabViewController*>(document->queryTabViewController()) : nullptr;
    if (tab && tab->queryTextView())
        tab->queryTextView()->onGoToLine();
}

void Document::onSelectNextTab()
{
    m_mainTabController->nextTab();
}

void Document::onSelectPreviousTab()
{
    m_mainTabController->previousTab();
}

void Document::globalSwitchToSpecificTabEvent(const QVariant& index)
{
    // Only numeric values select a tab. QVariant could also convert the string "2", but such a
    // value is ignored here, as is an empty variant.
    switch (index.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        m_mainTabController->selectTabAtIndex(index.toLongLong());
        break;
    default:
        break;
    }
}

void Document::onHistory()
{
    if (SQLDocument* document = selectedQueryDocument())
        document->showHistory();
}

void Document::onServerDatabaseSelector()
{
    if (SQLDocument* document = selectedQueryDocument())
        document->showServerDatabaseSelector();
}

void Document::onSaveDocument()
{
    if (SQLDocument* document = selectedQueryDocument())
        document->customSaveDocument();
}

void Document::onSaveDocumentAs()
{
    if (SQLDocument* document = selectedQueryDocument())
        document->customSaveDocumentAs();
}

void Document::printDocument()
{
    if (SQLDocument* document = selectedQueryDocument())
        document->printDocument();
}

// Decides whether a command is available from its object name or, for a few items, from its title.
// The order of the tests matters for onHistory, which has to pass two of them.
bool Document::validateMenuItem(QAction* item)
{
    if (!item)
        return false;
    const QString name = item->objectName();
    const QString title = item->text();
    const auto titled = [&title](const char* text) {
        return title.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    // Printing and saving need a query tab, whether or not a run is in progress.
    if (name == QLatin1String("printDocument") || name == QLatin1String("customSaveDocument")
        || name == QLatin1String("customSaveDocumentAs"))
        return selectedQueryDocument() != nullptr;
    if (name == QLatin1String("onConnect"))
        return canOpenConnectDialog();
    if (name == QLatin1String("onHistory")) {
        // The tab's history waits, like its button, until a run's buttons come back.
        SQLDocument* document = selectedQueryDocument();
        auto* tab = document ? qobject_cast<QueryTabViewController*>(document->queryTabViewController()) : nullptr;
        // A disabled history button settles the matter. An enabled one does not: the item goes on
        // to the next test, which also asks for an enabled Run button.
        if (tab && !tab->historyButton()->isEnabled())
            return false;
    }
    // The Run button's state stands in for "a query tab is selected and ready", so these items
    // need no rule of their own and stay in step with the toolbar.
    if (name == QLatin1String("onHistory") || name == QLatin1String("onServerDatabaseSelector")
        || name == QLatin1String("onExecute") || name == QLatin1String("onFormatQuery") || titled("Comment/Uncomment"))
        return m_executeQueryButton && m_executeQueryButton->isEnabled();
    // With a single tab there is nothing to switch to, so at least two are needed.
    if (titled("Select next tab") || titled("Select previous tab"))
        return m_mainTabController && m_mainTabController->numberOfTabs() > 1;
    if (titled("Uppercase selected text") || titled("Lowercase selected text") || name == QLatin1String("onGoToLine"))
        return selectedQueryDocument() != nullptr;
    // Items that no rule mentions, such as New Tab, Close Tab and the two show-or-hide commands,
    // stay enabled.
    return true;
}

void Document::validateMenuItems()
{
    QMenuBar* bar = menuBar();
    if (!bar)
        return;
    // Separators and entries that open a submenu are left alone, since validateMenuItem judges
    // commands.
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator() && !item->menu())
                item->setEnabled(validateMenuItem(item));
        }
    }
}

// Opens a query tab for each dropped local file that can be made into a query document. The result
// says whether the drop held local files, so it is true even if some of them, or all, were passed
// over.
bool Document::performDragOperation(const QMimeData* data)
{
    const QStringList paths = droppedFileNames(data);
    if (paths.isEmpty())
        return false;
    // Each new tab is selected as it is added: the connection to share is the one of the tab
    // selected when the files were dropped.
    const std::shared_ptr<DatabaseConnectionDetails> selectedDetails =
        m_mainTabController->databaseConnectionDetailsForSelectedTab();
    auto& controller = VTDocumentController::sharedDocumentController();
    for (const QString& path : paths) {
        VTError error;
        VTDocument* made = controller.makeDocumentForURL(path, SQLDocumentType, &error);
        // The cast gives null both for a failed creation and for a document of another kind. In
        // either case what was made is deleted, which is harmless for null, and the loop goes on
        // with the next file.
        auto* document = qobject_cast<SQLDocument*>(made);
        // A file that makes no query document is passed over.
        if (!document || error.isSet()) {
            delete made;
            continue;
        }
        addSQLDocumentToWindow(document);
        TabViewController* tab = document->queryTabViewController();
        if (!tab)
            continue;
        // addSQLDocumentToWindow has already offered the tree's connection. The connection of the
        // tab selected before the drop fills in only where that left none, and goes in as a copy.
        if (!tab->databaseConnectionDetails() && selectedDetails)
            tab->setDatabaseConnectionDetails(selectedDetails->copy());
        tab->focusQuery();
    }
    return true;
}

void Document::onToolbarSegmentedControl(int segment)
{
    if (segment == 0)
        onHideShowSidebar();
    else if (segment == 1)
        onHideShowResults();
}

void Document::onHideShowSidebar()
{
    // The toggle itself is put off by ToggleDelayMilliseconds and keyed by its request name. The
    // toolbar segment and the menu item both come through here and so share one pending request.
    VTDebounce::perform(this, ToggleSidebarRequest, ToggleDelayMilliseconds, [this] { doToggleSidebar(); });
    saveState();
}

void Document::onHideShowResults()
{
    VTDebounce::perform(this, ToggleResultsRequest, ToggleDelayMilliseconds, [this] { doToggleResults(); });
    saveState();
}

void Document::doToggleSidebar()
{
    const int position = dividerPosition();
    if (position != 0) {
        // The width is noted before collapsing. For instance, a tree 240 wide stores 240 and
        // slides to 0, and the next toggle finds 0 and slides back to 240.
        m_treeViewSplitPosition = position;
        moveDivider(0);
    } else {
        // A tree collapsed by dragging has no width of its own to come back to.
        const int restored = m_treeViewSplitPosition > 0 ? static_cast<int>(m_treeViewSplitPosition) : DefaultTreeWidth;
        moveDivider(restored);
    }
}

void Document::doToggleResults()
{
    // Without a query tab there are no results to toggle, but the segment is refreshed all the
    // same.
    if (SQLDocument* document = selectedQueryDocument())
        document->toggleResults();
    updateSidebarSegmentedButton();
}

void Document::moveDivider(int position)
{
    // A slide still under way is stopped, so that two animations do not set competing sizes. The
    // new one starts from the width reached so far, and the divider does not jump.
    if (m_dividerAnimation)
        m_dividerAnimation->stop();
    auto* animation = new QVariantAnimation(this);
    m_dividerAnimation = animation;
    animation->setDuration(DividerAnimationMilliseconds);
    animation->setStartValue(dividerPosition());
    animation->setEndValue(position);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The handle takes part of the splitter's width. With a width of 1005 and a handle of 5, a
        // step at 240 gives sizes 240 and 760, and a step at 1200 is cut to 1000 and 0. The inner
        // max keeps the upper bound of the clamp from falling below 0.
        const int total = m_actualSplitView->width() - m_actualSplitView->handleWidth();
        const int tree = std::clamp(value.toInt(), 0, std::max(total, 0));
        m_actualSplitView->setSizes({tree, std::max(total - tree, 0)});
        postMenuUpdate(m_window);
    });
    // The icon depends on the final width, so it is chosen when the slide has ended.
    connect(animation, &QVariantAnimation::finished, this, [this] { updateSidebarSegmentedButton(); });
    // The animation deletes itself when it stops, and the document as its parent deletes it if it
    // goes first.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Document::updateSidebarSegmentedButton()
{
    // The segments are made together in buildToolbar, so testing the first one is enough to tell
    // whether the toolbar exists.
    if (!m_sidebarSegments[0])
        return;
    m_sidebarSegments[0]->setEnabled(true);
    m_sidebarSegments[0]->setIcon(VTResourceLoader::icon(sidebarImage("Left", isSideBarVisible())));
    // Without a query tab the results segment shows its off picture and is disabled. The sidebar
    // segment stays enabled in all cases.
    const SQLDocument* query = selectedQueryDocument();
    m_sidebarSegments[1]->setIcon(VTResourceLoader::icon(sidebarImage("Bottom", query && query->areResultsVisible())));
    m_sidebarSegments[1]->setEnabled(query != nullptr);
}

void Document::postMenuUpdate(QWidget* window)
{
    VTNotificationCenter::defaultCenter().post(ApplicationMenuNeedsUpdateNotification, window);
}

void Document::saveState()
{
    TabuloAppStateHelper::sharedInstance().saveState();
}

// Handles closing, file drops and activation for the workspace's own window. Returning true ends
// the handling of an event here, while events that leave the switch go on to the base class.
bool Document::eventFilter(QObject* watched, QEvent* event)
{
    // A window on its way out is a main window no more: its last events (deactivation,
    // focus) are not the document's, and it is not looked at as a main window then.
    if (qobject_cast<QMainWindow*>(watched) && watched == m_window) {
        switch (event->type()) {
        case QEvent::Close:
            // Once the document is closed, the window's close event is passed on untouched and no
            // alert can come up again.
            if (isClosed())
                break;
            VTNotificationCenter::defaultCenter().post(ApplicationMenuNeedsUpdateNotification);
            // The window's close command asks about every tab's unsaved changes at once;
            // with none, the window closes along with its tabs.
            if (m_mainTabController->hasUnsavedDocuments())
                event->ignore();
            else
                event->accept();
            // Called after the event has been accepted or ignored, because this may close the tabs
            // and hasUnsavedDocuments would then give another answer. With unsaved changes it
            // shows an alert and returns at once, and the window stays open.
            onCloseWindow();
            return true;
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (carriesFileNames(drag->mimeData())) {
                // Copy is set explicitly so that the program the files come from does not treat
                // the drop as a move.
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (performDragOperation(drop->mimeData())) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        case QEvent::ActivationChange:
            // The event arrives when the window gains and when it loses activation. Menus are
            // updated only for the gain, and the event still reaches the base class.
            if (m_window->isActiveWindow())
                postMenuUpdate(m_window);
            break;
        default:
            break;
        }
    }
    return VTDocument::eventFilter(watched, event);
}

QList<std::shared_ptr<DatabaseConnectionDetails>> Document::allRootConnections() const
{
    // Before the window is built there is no tree, and the list is empty. The two host lookups
    // below then return empty maps.
    return m_databaseTreeViewController ? m_databaseTreeViewController->allConnections()
                                        : QList<std::shared_ptr<DatabaseConnectionDetails>>();
}

QHash<QString, std::shared_ptr<DatabaseConnectionDetails>> Document::allAvailableHostsByDBCDescription() const
{
    return hostsByDescription(allRootConnections());
}

QHash<QString, std::shared_ptr<DatabaseConnectionDetails>> Document::allAvailableHosts() const
{
    return hostsByName(allRootConnections());
}

QStringList Document::databasesForConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details) const
{
    return m_databaseTreeViewController ? m_databaseTreeViewController->databasesForConnection(details) : QStringList();
}

// Nothing is kept here: the tree is asked for its selected connection at the moment a new tab
// needs one.
void Document::selectedConnectionChanged(const std::shared_ptr<DatabaseConnectionDetails>&)
{
}

void Document::addNewQueryTabWithLoader(DatabaseTreeViewController*, const std::shared_ptr<VTQueryLoader>& loader,
                                        const std::shared_ptr<DatabaseConnectionDetails>& details, bool execute)
{
    DOCUMENT_ASSERT_MAIN_THREAD("SQLDocumentNeedsWindow must be on the main thread.");
    addQueryTabWithQueryLoader(loader, details, execute);
}

void Document::alterTableNamed(DatabaseTreeViewController*, const QString& tableName, const QString& schema,
                               const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    addAlterTableView(tableName, schema, details);
}

void Document::openQueryInNewTab(const QString& query, const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // Goes the same way as a tab requested by the tree. The query is shown but not run.
    addNewQueryTabWithLoader(m_databaseTreeViewController, std::make_shared<StaticQueryLoader>(query), details, false);
}

void Document::requestMainMenuUpdate(QObject* window)
{
    VTNotificationCenter::defaultCenter().post(ApplicationMenuNeedsUpdateNotification, window);
}

void Document::queryTabViewControllerModifyExecuteMenuString(QueryTabViewController*, const QString& title)
{
    VTNotificationCenter::defaultCenter().post(ApplicationMenuSetQueryTitleNotification, nullptr,
                                               {{QueryTitleKey, title}});
}

// Puts recovered text into a fresh query tab under its old name. False means no tab was made and
// the new document has been deleted again.
bool Document::openRecoveredTab(const QString& name, const QString& text)
{
    VTError error;
    VTDocument* made = VTDocumentController::sharedDocumentController().makeUntitledDocumentOfType(SQLDocumentType, &error);
    auto* document = qobject_cast<SQLDocument*>(made);
    if (!document || error.isSet()) {
        delete made;
        return false;
    }
    // The host attaches the document to a workspace window while this posts.
    document->makeWindowControllers();
    TabViewController* tab = document->queryTabViewController();
    // Without a tab controller there is nowhere to put the text. The document is closed before it
    // is deleted, so that it goes through its normal closing steps first.
    if (!tab) {
        document->close();
        delete document;
        return false;
    }
    // An untitled number is used up, as every new query document uses one.
    (void)SQLDocument::titleForUntitledDocument();
    // The recovered name is used for display in place of an untitled one.
    document->setDisplayName(name);
    tab->setCurrentQuery(text);
    return true;
}

TabDocument* Document::windowControllerDocument() const
{
    return m_windowControllerDocument.data();
}

// Notes which tab document the window stands for and ties the window's modified mark to it. Null
// is allowed and clears the mark.
void Document::setWindowControllerDocument(TabDocument* document)
{
    // The link to the previous document is cut first. Otherwise an edit in a tab no longer noted
    // would go on changing the window's mark. Cutting a link that was never made does nothing.
    QObject::disconnect(m_editedMarkConnection);
    m_windowControllerDocument = document;
    // The mark is set at once from the present state, because editedChanged reports only later
    // changes.
    if (m_window)
        m_window->setWindowModified(document && document->isDocumentEdited());
    if (document) {
        m_editedMarkConnection = connect(document, &VTDocument::editedChanged, this, [this](bool edited) {
            if (m_window)
                m_window->setWindowModified(edited);
        });
    }
}

std::shared_ptr<DatabaseConnectionDetails> Document::connectionDetailsForNewTab() const
{
    // The selected entry comes before the root entry. The result may still be null when the tree
    // has neither.
    if (auto selected = m_databaseTreeViewController->connectionDetailsForSelectedEntry())
        return selected;
    return m_databaseTreeViewController->connectionDetailsForRootEntry();
}

void Document::takeTabDocument(TabDocument* document)
{
    // The workspace keeps its tab documents for as long as they are open.
    document->setParent(this);
    // The QObject parent decides who deletes the document, and removeDocumentFromWindow checks it
    // before deleting. The parent document is a separate link and has to be set as well.
    document->setParentDocument(this);
}

// Gives a query document its tab. The window must exist already, and afterwards the document knows
// its controller, which the callers fetch through queryTabViewController.
void Document::addSQLDocumentToWindow(SQLDocument* document)
{
    DOCUMENT_ASSERT_MAIN_THREAD("addSQLDocumentToWindow must be on the main thread.");
    VT_ASSERT(document, "sqlDocument cannot be nil.");
    VT_ASSERT(m_window, "self.windowController cannot be nil.");
    // The outgoing tab is told before the new one is added, because adding a tab changes the
    // selection and currentlySelectedDocument would then name the new document.
    if (TabDocument* selected = m_mainTabController->currentlySelectedDocument())
        selected->hasLostFocus();
    takeTabDocument(document);
    const std::shared_ptr<DatabaseConnectionDetails> details = connectionDetailsForNewTab();
    TabViewController* controller = m_mainTabController->addTabForSQLDocument(document);
    // The connection may be null here. Callers that have another one to offer check for that
    // afterwards.
    controller->setDatabaseConnectionDetails(details);
    document->setQueryTabViewController(controller);
    // A tab saved under a new name shows it in the title line.
    connect(document, &VTDocument::filePathChanged, this, [this] { updateTitle(); });
}

void Document::addTableDesignerDocumentToWindow(TableDesignerDocument* document)
{
    if (TabDocument* selected = m_mainTabController->currentlySelectedDocument())
        selected->hasLostFocus();
    // The document gets its parent before the tab is tried, so if no designer can be made it is
    // still owned by the workspace.
    takeTabDocument(document);
    TableDesignerViewController* controller =
        m_mainTabController->addTabForTableDesignerDocument(document, connectionDetailsForNewTab());
    // Without a connection no engine makes the designer: the document goes without a tab.
    if (!controller) {
        // The document is left without a view controller, which is how addAlterTableView notices
        // that no tab was made.
        document->close();
        return;
    }
    document->setViewController(controller);
}

void Document::removeDocumentFromWindow(TabDocument* document)
{
    // Copied first, because setWindowControllerDocument overwrites the member while it is being
    // used.
    const QPointer<TabDocument> noted = m_windowControllerDocument;
    if (document == noted) {
        if (m_window)
            m_window->setWindowModified(false);
        setWindowControllerDocument(nullptr);
    } else {
        // Another tab's document is leaving, so the noted one is set again. That renews its
        // connection and brings the window's mark back in line with it.
        setWindowControllerDocument(noted);
    }
    // Deletion waits for the event loop, since the document may still have calls on the stack. A
    // document with a different parent is left to that parent.
    if (document && document->parent() == this)
        document->deleteLater();
}

QWidget* Document::hostWindowForSheet() const
{
    return windowForSheet();
}

void Document::addQueryTabWithQueryLoader(const std::shared_ptr<VTQueryLoader>& loader,
                                          const std::shared_ptr<DatabaseConnectionDetails>& details,
                                          bool executeOnQueryLoaded)
{
    DOCUMENT_ASSERT_MAIN_THREAD("addQueryTabWithQueryLoader must be on the main thread.");
    VTError error;
    VTDocument* made = VTDocumentController::sharedDocumentController().makeUntitledDocumentOfType(SQLDocumentType, &error);
    auto* document = qobject_cast<SQLDocument*>(made);
    // Covers a failed creation and a document of the wrong kind. Whatever was made is deleted, and
    // no untitled number has been used up yet.
    if (!document || error.isSet()) {
        delete made;
        return;
    }
    document->setDisplayName(SQLDocument::titleForUntitledDocument());
    addSQLDocumentToWindow(document);
    TabViewController* tab = document->queryTabViewController();
    if (!tab)
        return;
    // The tree's connection, set by addSQLDocumentToWindow, takes precedence. The details passed
    // in are used when the tree had none to give.
    if (!tab->databaseConnectionDetails())
        tab->setDatabaseConnectionDetails(details);
    // The loader comes after the connection, because with executeOnQueryLoaded set the loaded
    // query is to run and needs a connection by then.
    tab->setQueryLoader(loader, executeOnQueryLoaded);
    tab->focusQuery();
}

void Document::addAlterTableView(const QString& tableName, const QString& schema,
                                 const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    VTError error;
    VTDocument* made =
        VTDocumentController::sharedDocumentController().makeUntitledDocumentOfType(TableDesignerDocumentType, &error);
    auto* document = qobject_cast<TableDesignerDocument*>(made);
    if (!document || error.isSet()) {
        delete made;
        return;
    }
    // Schema and table name are set before the tab is made, so that they are in place when the
    // designer's controller is created for the document.
    document->setSchema(schema);
    document->setDisplayName(tableName);
    addTableDesignerDocumentToWindow(document);
    // Null when no designer could be made. Unlike in a query tab, the details passed in replace
    // the connection that the tab was created with.
    if (TableDesignerViewController* designer = document->viewController())
        designer->setDatabaseConnectionDetails(details);
}

void Document::onNewTab()
{
    TabDocument* current = m_mainTabController->currentlySelectedDocument();
    std::shared_ptr<DatabaseConnectionDetails> details;
    // Picks the details to pass along. With the sidebar hidden the current tab is asked first.
    // Otherwise, or if that gives nothing, the order is the tree's selected entry, the current
    // tab, then the tree's first database.
    if (current && !isSideBarVisible())
        details = current->databaseConnectionDetails();
    if (!details) {
        details = m_databaseTreeViewController->connectionDetailsForSelectedEntry();
        if (!details && current)
            details = current->databaseConnectionDetails();
        if (!details)
            details = m_databaseTreeViewController->connectionDetailsFirstDatabase();
    }
    // The tab is handed a copy of the details. Null is passed on as it is when no connection was
    // found.
    addQueryTabWithQueryLoader(std::make_shared<StaticQueryLoader>(QString()), details ? details->copy() : nullptr, false);
    saveState();
}

void Document::mainTabViewControllerWantsNewQueryDocument(MainTabViewController*)
{
    onNewTab();
}

void Document::onCloseTab()
{
    // With a tab open the command closes that tab. With none left it closes the workspace itself.
    if (m_mainTabController->numberOfTabs() > 0) {
        m_mainTabController->closeTab();
    } else {
        // Saved at once and before close(), while this workspace still counts as open.
        TabuloAppStateHelper::sharedInstance().saveStateNow();
        close();
    }
    // This also runs after the workspace was closed. The two label updates are queued and check
    // that the window still exists before they touch it.
    updateTitle();
    updateMiscTextField();
    postMenuUpdate(m_window);
    saveState();
}

void Document::onCloseWindow()
{
    if (m_mainTabController->hasUnsavedDocuments()) {
        auto* box = new QMessageBox(windowForSheet());
        box->setObjectName(QStringLiteral("unsavedChangesAlert"));
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Unsaved changes"));
        box->setInformativeText(QStringLiteral("There are current unsaved changes. Would you still like to close this window?"));
        QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        QPushButton* discard = box->addButton(QStringLiteral("Discard changes"), QMessageBox::DestructiveRole);
        // Pressing Enter picks Cancel, so changes are not thrown away by a stray key.
        box->setDefaultButton(cancel);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<Document> weakSelf(this);
        // The box is shown with open(), so this method returns before the user answers and the
        // decision is taken here. Dismissing the box in any way other than Discard leaves the
        // window and its tabs as they are.
        connect(box, &QMessageBox::finished, this, [weakSelf, box, discard](int) {
            if (weakSelf && box->clickedButton() == discard)
                weakSelf->close();
        });
        box->open();
        return;
    }
    // Reached when nothing is unsaved, so the tabs can close without a question. The state is then
    // saved at once, before the document closes.
    m_mainTabController->closeAllTabs();
    TabuloAppStateHelper::sharedInstance().saveStateNow();
    close();
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("There are %ld documents open."),
                                             qint64(VTDocumentController::sharedDocumentController().documents().size()));
    saveState();
}

void Document::close()
{
    if (isClosed())
        return;
    // Must be set before the tabs are discarded: the delegate calls this sets off then return
    // early instead of updating the toolbar and saving state for a workspace on its way out.
    m_closing = true;
    // Tabs are dropped here without asking about unsaved changes. onCloseWindow puts that question
    // before it gets this far.
    if (m_mainTabController)
        m_mainTabController->discardAllTabs();
    VTDocument::close();
}

void Document::tabWasSelected(qsizetype index, TabDocument* document)
{
    DOCUMENT_ASSERT_MAIN_THREAD("SQLDocumentNeedsWindow must be on the main thread.");
    if (m_closing)
        return;
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Tab index %ld is selected"), qint64(index));
    TabDocument* selected = m_mainTabController->currentlySelectedDocument();
    // Run needs an open tab, an index that is not negative and a query document. Selecting a table
    // designer tab therefore disables it.
    m_executeQueryButton->setEnabled(m_mainTabController->numberOfTabs() > 0 && index >= 0
                                     && qobject_cast<SQLDocument*>(selected) != nullptr);
    // From here on the window's modified mark follows the newly selected document.
    setWindowControllerDocument(document);
    updateSidebarSegmentedButton();
    updateMiscTextField();
    updateTitle();
    postMenuUpdate(m_window);
    saveState();
}

void Document::tabDidClose(bool, TabDocument* closedDocument)
{
    DOCUMENT_ASSERT_MAIN_THREAD("SQLDocumentNeedsWindow must be on the main thread.");
    // Placed before the closing check, so a document is told of its lost focus even when the whole
    // workspace is closing.
    if (closedDocument)
        closedDocument->hasLostFocus();
    if (m_closing)
        return;
    // With no tab left the keyboard focus moves to the tree, since there is no editor to receive
    // it.
    if (m_mainTabController->numberOfTabs() == 0) {
        m_databaseTreeViewController->becomeFirstResponder();
        m_executeQueryButton->setEnabled(false);
    } else {
        // The Run button follows the tab that is selected now, whatever kind closed.
        m_executeQueryButton->setEnabled(qobject_cast<SQLDocument*>(m_mainTabController->currentlySelectedDocument()) != nullptr);
    }
    updateSidebarSegmentedButton();
    updateMiscTextField();
    updateTitle();
    postMenuUpdate(m_window);
    saveState();
}

QHash<QString, Document::DetailsPointer> Document::hostsByDescription(const QList<DetailsPointer>& roots)
{
    QHash<QString, DetailsPointer> hosts;
    for (const DetailsPointer& root : roots) {
        // When two roots share a description the first in the list is kept. Null entries are
        // skipped.
        if (root && !hosts.contains(root->description()))
            hosts.insert(root->description(), root);
    }
    return hosts;
}

QHash<QString, Document::DetailsPointer> Document::hostsByName(const QList<DetailsPointer>& roots)
{
    QHash<QString, DetailsPointer> hosts;
    for (const DetailsPointer& root : roots) {
        if (!root)
            continue;
        // The alias is the key if there is one, otherwise the host. A root with alias "Prod" and
        // host "db1" is found under "Prod" and not under "db1". As above, the first root with a
        // given key wins.
        const QString key = vtFormat(QStringLiteral("%@"), root->alias().isEmpty() ? root->host() : root->alias());
        if (!hosts.contains(key))
            hosts.insert(key, root);
    }
    return hosts;
}

QVariantMap Document::UIState() const
{
    // Goes through windowForSheet, so it has to run on the main thread. If there is no window at
    // all, the rectangle is stored as all zeros.
    const QWidget* window = windowForSheet();
    const QRect frame = window ? window->geometry() : QRect(0, 0, 0, 0);
    QVariantMap state;
    state.insert(QStringLiteral("WindowSize"), TabuloAppStateHelper::stringFromRect(frame));
    // Stored as a 64-bit integer, whatever the size of int. A collapsed tree, or one not built
    // yet, is stored as 0.
    state.insert(QStringLiteral("TreeViewPosition"), static_cast<qint64>(dividerPosition()));
    // The key is present with an empty list, so the map has the same three keys on every call.
    state.insert(QStringLiteral("Tabs"), QVariantList());
    return state;
}
