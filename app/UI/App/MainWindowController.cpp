/*
 * Builds the welcome window in two halves, fills its list from the shared document controller and
 * turns clicks into opened documents. The constructor makes the widgets first and loads their
 * contents second. Selection travels from the list view to the model, which needs the row for its
 * text colours, while double clicks are caught by an event filter and the Open button reads the
 * selection itself; both end in openAtIndex. That method tells a recent file from the sample row,
 * and existing files, picked files and the finished sample copy all go through openFileURL, which
 * decides whether the window closes or stays.
 */
#include "MainWindowController.h"

#include "ApplicationIdentity.h"
#include "RecentFileItemDelegate.h"
#include "RecentFilesTableModel.h"
#include "SQLiteDocument.h"
#include "SQLiteSampleDatabase.h"
#include "VTDispatch.h"
#include "VTDocumentController.h"
#include "VTFormat.h"
#include "VTViewColoredBackground.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

// buildWindow has to run before windowDidLoad, which uses the labels, the model and the list
// without checking them for null.
MainWindowController::MainWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    buildWindow();
    windowDidLoad();
    // A file that failed to open leaves the list while the window shows it.
    VTDocumentController& documents = VTDocumentController::sharedDocumentController();
    // With this window as the context object, the connection ends when the window is destroyed.
    // Each change replaces the whole list, which also drops the selection.
    connect(&documents, &VTDocumentController::recentDocumentsChanged, this,
            [this] { m_model->setRecentDocuments(VTDocumentController::sharedDocumentController().recentDocumentURLs()); });
}

MainWindowController::~MainWindowController() = default;

void MainWindowController::buildWindow()
{
    setWindowTitle(ApplicationIdentity::appTitle());
    resize(720, 420);

    m_firstBackgroundView = new VTViewColoredBackground(this);
    m_imageView = new QLabel(m_firstBackgroundView);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_appTitleTextField = new QLabel(ApplicationIdentity::appTitle(), m_firstBackgroundView);
    m_appTitleTextField->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_appTitleTextField->font();
    // Scales the platform's own font size instead of fixing one: a 10 point default gives an 18
    // point title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setBold(true);
    m_appTitleTextField->setFont(titleFont);
    m_versionTextField = new QLabel(m_firstBackgroundView);
    m_versionTextField->setAlignment(Qt::AlignCenter);
    m_versionTextField->setForegroundRole(QPalette::PlaceholderText);
    m_newDatabaseButton = new QPushButton(QStringLiteral("Create a New Database"), m_firstBackgroundView);
    m_openOtherButton = new QPushButton(QStringLiteral("Open Another Database…"), m_firstBackgroundView);
    connect(m_newDatabaseButton, &QPushButton::clicked, this, &MainWindowController::onNewDatabase);
    connect(m_openOtherButton, &QPushButton::clicked, this, &MainWindowController::onOpenOther);
    auto* left = new QVBoxLayout(m_firstBackgroundView);
    left->setContentsMargins(24, 32, 24, 24);
    left->addWidget(m_imageView);
    left->addSpacing(12);
    left->addWidget(m_appTitleTextField);
    left->addWidget(m_versionTextField);
    // The stretch takes the spare height, so the two buttons stay at the bottom when the window
    // grows.
    left->addStretch(1);
    left->addWidget(m_newDatabaseButton);
    left->addWidget(m_openOtherButton);

    m_coloredBackgroundView = new VTViewColoredBackground(this);
    m_model = new RecentFilesTableModel(this);
    m_recentFilesTableView = new QListView(m_coloredBackgroundView);
    m_recentFilesTableView->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted.
    m_recentFilesTableView->setItemDelegate(new RecentFileItemDelegate(m_recentFilesTableView));
    // Holds because the delegate gives every row the same two-line height; rows of differing
    // heights would be laid out wrongly with this on.
    m_recentFilesTableView->setUniformItemSizes(true);
    m_recentFilesTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_recentFilesTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_recentFilesTableView->setFrameShape(QFrame::NoFrame);
    // Mouse events of a scrolling view arrive at its viewport, so a filter on the list itself
    // would miss the double clicks.
    m_recentFilesTableView->viewport()->installEventFilter(this);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would listen to the old one.
    connect(m_recentFilesTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindowController::recentSelectionDidChange);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), m_coloredBackgroundView);
    m_openButton = new QPushButton(QStringLiteral("Open"), m_coloredBackgroundView);
    m_openButton->setDefault(true);
    connect(m_cancelButton, &QPushButton::clicked, this, &MainWindowController::onCancel);
    connect(m_openButton, &QPushButton::clicked, this, &MainWindowController::onOpen);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_openButton);
    auto* right = new QVBoxLayout(m_coloredBackgroundView);
    right->setContentsMargins(12, 12, 12, 12);
    right->addWidget(m_recentFilesTableView, 1);
    right->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch factors share the width 2 to 3: of the initial 720 pixels the left half gets 288
    // and the list 432, as long as the minimum sizes allow it.
    layout->addWidget(m_firstBackgroundView, 2);
    layout->addWidget(m_coloredBackgroundView, 3);
}

// Can be called again later: it replaces the list, which clears the selection, and takes the
// background colours from the palette as it is at that moment.
void MainWindowController::windowDidLoad()
{
    m_coloredBackgroundView->setBackgroundColor(palette().color(QPalette::Base));
    m_firstBackgroundView->setBackgroundColor(palette().color(QPalette::Window));
    m_imageView->setPixmap(QIcon(QStringLiteral(":/images/AppIcon.svg")).pixmap(128, 128));
    m_model->setRecentDocuments(VTDocumentController::sharedDocumentController().recentDocumentURLs());
    m_versionTextField->setText(vtFormat("v%@", ApplicationIdentity::bundleVersion()));
    setWindowTitle(ApplicationIdentity::appTitle());
    // Row 0 exists even without recent files, since the model then still has its sample row.
    m_recentFilesTableView->scrollTo(m_model->index(0));
}

// Hands the selected row to the model so that its colours follow, with -1 when nothing is
// selected. A model reset does not come through here, as the selection model then clears itself
// without a signal; setRecentDocuments resets the row on its own.
void MainWindowController::recentSelectionDidChange()
{
    const QModelIndexList rows = m_recentFilesTableView->selectionModel()->selectedRows();
    m_model->setSelectedRow(rows.isEmpty() ? -1 : rows.first().row());
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && watched == m_recentFilesTableView->viewport()) {
        // The event's position is relative to the viewport, which is what indexAt expects. Empty
        // space below the rows gives an invalid index, passed on as -1.
        const QModelIndex index = m_recentFilesTableView->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        onDoubleClickRecentFile(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1);
        // The event ends here, so the list does not also act on the double click.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindowController::onDoubleClickRecentFile(int row, int column)
{
    if (row >= 0 && column >= 0) {
        openAtIndex(row);
        return;
    }
    spdlog::info("{}", vtFormat("Invalid selected (%ld,%ld)", qint64(row), qint64(column)).toStdString());
}

void MainWindowController::onOpen()
{
    // Without a selection the button does nothing.
    const QModelIndexList rows = m_recentFilesTableView->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        openAtIndex(rows.first().row());
}

void MainWindowController::openAtIndex(int row)
{
    if (row < 0)
        return;
    // With three recent files, rows 0 to 2 open a file and row 3, the sample row, goes on to the
    // copy below. The test also keeps the index within the list for at().
    if (row < m_model->sampleRow()) {
        openFileURL(m_model->recentDocuments().at(row));
        return;
    }
    // Queued, so the click that led here is finished before the save panel comes up.
    VTDispatch::main([this] { copySampleDatabase(); }, this);
}

void MainWindowController::openFileURL(const QString& path)
{
    VTError error;
    VTDocument* document = VTDocumentController::sharedDocumentController().openDocumentWithContentsOfURL(path, true,
                                                                                                        &error);
    // Done for failure as well as success, so a window that stays does not keep the row
    // highlighted. The model hears of it through recentSelectionDidChange.
    m_recentFilesTableView->clearSelection();
    if (!document) {
        // No window was made for the file: the alert is this window's.
        VTDocumentController::sharedDocumentController().presentError(error, this);
        return;
    }
    // The schema is read after the document's window is up: the welcome window goes once
    // that has worked. What fails only then (a conversion refused or failed) is told by
    // the document itself.
    if (auto* sqlite = qobject_cast<SQLiteDocument*>(document)) {
        // Becomes null if the window is destroyed, which the slot checks before closing it.
        const QPointer<MainWindowController> self(this);
        // The slot needs its own connection to undo it, but that handle exists only once connect
        // has returned. Both lambdas therefore share this holder, which is filled in afterwards.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(sqlite, &SQLiteDocument::schemaLoaded, this, [self, connection] {
            // Makes the slot run once: a later schemaLoaded from the same document must not close
            // a welcome window that has been shown again.
            QObject::disconnect(*connection);
            if (self)
                self->close();
        });
        // After a failed opening the window stays, and a later successful load of that document no
        // longer closes it.
        connect(sqlite, &SQLiteDocument::openingFailed, this, [connection] { QObject::disconnect(*connection); });
        return;
    }
    // Other kinds of document have no schema to wait for, so the window goes at once.
    close();
}

// Closes straight after the call, without waiting for a schema as openFileURL does for a file.
void MainWindowController::onNewDatabase()
{
    VTDocumentController::sharedDocumentController().newDocument();
    close();
}

void MainWindowController::onOpenOther()
{
    VTDocumentController& controller = VTDocumentController::sharedDocumentController();
    QFileDialog panel(this, QStringLiteral("Open"));
    // Several files can be picked; each goes through openFileURL in turn, so one that fails shows
    // its alert and the next is still tried.
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    if (controller.runModalOpenPanel(panel, {}) != QDialog::Accepted)
        return;
    for (const QString& path : panel.selectedFiles())
        openFileURL(path);
}

void MainWindowController::onCancel()
{
    close();
}

// Null before the first panel and again once a panel has been deleted, because the member is a
// QPointer and the panel deletes itself on closing.
QFileDialog* MainWindowController::samplePanel() const
{
    return m_samplePanel;
}

// Returns while the panel is still open: the answer comes later through fileSelected, which a
// cancelled panel does not send. That is why the panel lives on the heap and deletes itself on
// closing, unlike the one in onOpenOther.
void MainWindowController::copySampleDatabase()
{
    auto* panel = new QFileDialog(this, QStringLiteral("Pick a location for the sample database"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(QStringLiteral("SQLite databases (*.sqlite3)"));
    // Added when the typed name has no suffix: "films" becomes "films.sqlite3".
    panel->setDefaultSuffix(QStringLiteral("sqlite3"));
    panel->selectFile(QStringLiteral("Sakila.sqlite3"));
    panel->setWindowModality(Qt::WindowModal);
    m_samplePanel = panel;
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) {
        // The copy comes first, as openFileURL then opens the very file it writes.
        SQLiteSampleDatabase::copyTo(path);
        openFileURL(path);
    });
    panel->open();
}
