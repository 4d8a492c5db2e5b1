/*
 * Runs a sheet for editing a list of named SQL queries: names on the left, name and SQL of the
 * selected one on the right. m_favorites holds the data; the list model keeps no rows and asks the
 * sheet for them. Edits sit in the two fields until updateFavorite() writes them into the list,
 * and updateUI() goes the other way, so storing has to come before showing.
 * m_previouslySelectedIndex remembers whose text the fields hold when the selection moves, and
 * m_reloading keeps a refresh of the list from being taken for such a move.
 */
#include "VTQueryFavoriteDesignerWindowController.h"

#include "CoderTheme.h"
#include "DatabaseConnectionDetails.h"
#include "SQLHighlighter.h"
#include "VTLogHelper.h"
#include "VTNotificationCenter.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTTextView.h"
#include "VTTextViewCompletionDelegateHelper.h"

#include <QAbstractListModel>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The list of names, answered by the sheet.
class FavoritesListModel : public QAbstractListModel
{
public:
    // The sheet is both the model's parent and its source of rows; the pointer to it is not owned.
    explicit FavoritesListModel(VTQueryFavoriteDesignerWindowController* sheet)
        : QAbstractListModel(sheet)
        , m_sheet(sheet)
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_sheet->numberOfRowsInTableView());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The name also serves as tooltip, so one that is too long for the narrow list can still
        // be read.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return QVariant();
        return m_sheet->objectValueForRow(index.row());
    }

    // With no rows of its own, the model needs just an empty reset to make the view ask the sheet
    // again. The reset drops the selection, which reloadTable() puts back.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    VTQueryFavoriteDesignerWindowController* m_sheet;
};

void logMessage(const QString& text)
{
    VTLogHelper::sharedInstance().logMessage(text);
}

} // namespace

VTQueryFavoriteDesignerWindowController::VTQueryFavoriteDesignerWindowController(QWidget* parent)
    : SheetController(parent)
    , m_completionHelper(std::make_unique<VTTextViewCompletionDelegateHelper>())
{
}

VTQueryFavoriteDesignerWindowController::~VTQueryFavoriteDesignerWindowController()
{
    // The observer added in windowDidLoad() calls into this object, so it has to go before the
    // object does.
    VTNotificationCenter::defaultCenter().removeObservers(this);
    if (m_queryTextView) {
        if (VTSyntaxHighlighter* highlighter = m_queryTextView->syntaxHighlighter()) {
            // The text view is a child widget and is destroyed after this class's members,
            // m_completionHelper among them. Cutting both links here keeps the highlighter from
            // calling a delegate that is already gone.
            highlighter->setDelegate(nullptr);
            if (auto* sql = qobject_cast<SQLHighlighter*>(highlighter))
                sql->setSqlDelegate(nullptr);
        }
    }
}

void VTQueryFavoriteDesignerWindowController::setDatabaseConnectionDetails(
    const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // The sheet works with its own copy. It has to be set before the window loads, as
    // windowDidLoad() is where the completion helper and the highlighter's parsing options take it
    // up.
    m_databaseConnectionDetails = details ? details->copy() : nullptr;
}

void VTQueryFavoriteDesignerWindowController::setFavorites(const QList<VTFavoriteQuery>& favorites)
{
    m_favorites = favorites;
    // Before the window exists the list is just stored; windowDidLoad() fills the table later.
    if (isWindowLoaded())
        reloadTable();
}

// ---------------------------------------------------------------------------------
// The window

void VTQueryFavoriteDesignerWindowController::buildWindow()
{
    setWindowTitle(tr("Favorite Queries"));
    resize(720, 420);

    m_favoritesTableView = new QListView(this);
    m_favoritesTableView->setObjectName(QStringLiteral("favoritesTableView"));
    m_favoritesTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_favoritesTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_favoritesTableView->setUniformItemSizes(true);
    m_favoritesModel = new FavoritesListModel(this);
    m_favoritesTableView->setModel(m_favoritesModel);
    // Has to follow setModel(), which gives the view the selection model this connects to.
    connect(m_favoritesTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &VTQueryFavoriteDesignerWindowController::tableViewSelectionDidChange);

    m_favoriteSegmentedControl = new QButtonGroup(this);
    auto* segments = new QWidget(this);
    auto* segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    const struct
    {
        Segment segment;
        QString text;
        QString toolTip;
    } segmentButtons[] = {
        {AddSegment, QStringLiteral("+"), tr("Add a favorite")},
        {RemoveSegment, QStringLiteral("\u2212"), tr("Remove the selected favorite")},
    };
    for (const auto& segmentButton : segmentButtons) {
        auto* button = new QToolButton(segments);
        button->setText(segmentButton.text);
        button->setToolTip(segmentButton.toolTip);
        button->setFixedWidth(28);
        // The segment's enum value becomes the button's id, which idClicked passes on to
        // onSegment().
        m_favoriteSegmentedControl->addButton(button, segmentButton.segment);
        segmentsLayout->addWidget(button);
    }
    segmentsLayout->addStretch(1);
    connect(m_favoriteSegmentedControl, &QButtonGroup::idClicked, this,
            &VTQueryFavoriteDesignerWindowController::onSegment);

    auto* listPane = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(m_favoritesTableView, 1);
    listLayout->addWidget(segments);

    auto* editPane = new QWidget(this);
    auto* editLayout = new QVBoxLayout(editPane);
    editLayout->setContentsMargins(0, 0, 0, 0);
    editLayout->addWidget(new QLabel(tr("Name:"), editPane));
    m_favoriteNameTextField = new QLineEdit(editPane);
    m_favoriteNameTextField->setObjectName(QStringLiteral("favoriteNameTextField"));
    editLayout->addWidget(m_favoriteNameTextField);
    editLayout->addWidget(new QLabel(tr("SQL:"), editPane));
    m_queryTextView = new VTTextView(editPane);
    m_queryTextView->setObjectName(QStringLiteral("queryTextView"));
    editLayout->addWidget(m_queryTextView, 1);
    // textEdited reports the user's typing and not setText(), so updateUI() can fill the field
    // without starting an update of the favorite.
    connect(m_favoriteNameTextField, &QLineEdit::textEdited, this,
            &VTQueryFavoriteDesignerWindowController::controlTextDidChange);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(listPane);
    split->addWidget(editPane);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 480});

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* okButton = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    okButton->setDefault(false);
    okButton->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, &VTQueryFavoriteDesignerWindowController::onOK);
    connect(cancelButton, &QPushButton::clicked, this, &VTQueryFavoriteDesignerWindowController::onCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);
}

void VTQueryFavoriteDesignerWindowController::windowDidLoad()
{
    // A favourite added before the window existed: its row is selected now, and the
    // still-empty fields go into no favourite on the way.
    if (m_previouslySelectedIndex >= 0) {
        // selectRow() runs tableViewSelectionDidChange() before it returns, and that stores the
        // fields under the remembered index. With a favorite added at index 2, leaving the 2 in
        // place would overwrite its name and SQL with the empty fields; -1 makes that step do
        // nothing.
        const qsizetype added = m_previouslySelectedIndex;
        m_previouslySelectedIndex = -1;
        selectRow(added);
        m_previouslySelectedIndex = added;
    }
    m_completionHelper->setDatabaseConnectionDetails(m_databaseConnectionDetails);

    auto* highlighter = new SQLHighlighter(m_queryTextView);
    if (m_databaseConnectionDetails)
        highlighter->setSqlPreParsingOptions(*m_databaseConnectionDetails->createPreParserOptions());
    highlighter->setDelegate(this);
    highlighter->setSqlDelegate(m_completionHelper.get());
    highlighter->setEnabled(VTPreferencesDelegateHelper::sharedInstance().enableSyntaxHighlighting());
    m_queryTextView->setSyntaxHighlighter(highlighter);

    applyPreferences();
    // The last argument registers the observer under this object, which is how the destructor
    // finds it for removal.
    VTNotificationCenter::defaultCenter().addObserver(
        VTPreferencesDelegateHelper::notificationName(), [this](const VTNotification&) { applyPreferences(); }, nullptr,
        this);
    reloadTable();
    // reloadTable() holds back the selection handler, so the fields and the remove button are set
    // explicitly here.
    updateUI();
}

// Runs once on load and again on each preferences notification, so it has to work on a view that
// already has text and colours. Without a current theme, the colours and font stay as they are;
// without connection details, the keyword cache does.
void VTQueryFavoriteDesignerWindowController::applyPreferences()
{
    if (!m_queryTextView)
        return;
    const VTPreferencesDelegateHelper& switches = VTPreferencesDelegateHelper::sharedInstance();
    m_queryTextView->applyEditorSwitches(switches.showLineNumbers(), switches.enableSyntaxHighlighting());
    VTSyntaxHighlighter* highlighter = m_queryTextView->syntaxHighlighter();
    const CoderTheme::Pointer theme = CoderTheme::currentTheme();
    if (theme) {
        QPalette palette = m_queryTextView->palette();
        palette.setColor(QPalette::Text, theme->plainTextColor());
        m_queryTextView->setPalette(palette);
        if (theme->font())
            m_queryTextView->setFont(*theme->font());
        if (highlighter)
            highlighter->setTheme(theme);
    }
    if (highlighter && m_databaseConnectionDetails)
        highlighter->updateKeywordCache(m_databaseConnectionDetails->sqlKeywords(),
                                        m_databaseConnectionDetails->sqlFunctions());
}

// ---------------------------------------------------------------------------------
// The list

QVariant VTQueryFavoriteDesignerWindowController::objectValueForRow(qsizetype row) const
{
    // A row outside the list gives an empty value and a log entry instead of an out-of-range
    // access.
    if (row < 0 || row >= m_favorites.size()) {
        logMessage(QStringLiteral("Item is outside of favorites bounds. returning nil."));
        return QVariant();
    }
    return m_favorites.at(row).favoriteName();
}

qsizetype VTQueryFavoriteDesignerWindowController::selectedRow() const
{
    if (!m_favoritesTableView)
        return -1;
    const QModelIndexList rows = m_favoritesTableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// A row that is out of range or a missing table is ignored. Otherwise the change of selection runs
// tableViewSelectionDidChange() at once, which stores the fields and fills them again, unless a
// reload is under way.
void VTQueryFavoriteDesignerWindowController::selectRow(qsizetype row)
{
    if (!m_favoritesTableView || row < 0 || row >= m_favorites.size())
        return;
    const QModelIndex index = m_favoritesModel->index(int(row), 0);
    m_favoritesTableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_favoritesTableView->scrollTo(index);
}

// Clearing also runs the selection handler when something was selected, so the remembered index
// has to be right before this is called.
void VTQueryFavoriteDesignerWindowController::deselectAll()
{
    if (m_favoritesTableView)
        m_favoritesTableView->selectionModel()->clear();
}

void VTQueryFavoriteDesignerWindowController::reloadTable()
{
    if (!m_favoritesTableView)
        return;
    // Like a table reload, the selection stays on its row while the row exists.
    const qsizetype row = selectedRow();
    // Selecting the row again below would otherwise count as a move: the handler would refill the
    // fields while the user types in them.
    m_reloading = true;
    static_cast<FavoritesListModel*>(m_favoritesModel)->reload();
    // A row past the new end is not selected again: row 4 is dropped when just four favorites, 0
    // to 3, are left.
    if (row >= 0 && row < m_favorites.size())
        selectRow(row);
    m_reloading = false;
}

void VTQueryFavoriteDesignerWindowController::tableViewSelectionDidChange()
{
    if (m_reloading)
        return;
    logMessage(QStringLiteral("Favorites selection changed"));
    // The order matters. Going from row 0 to row 2, the fields still hold favorite 0 and are
    // stored there; then updateUI() loads favorite 2 over them, and 2 is remembered for the next
    // move. Loading first would lose the edits and write favorite 2's text into favorite 0.
    updateFavorite(m_previouslySelectedIndex);
    updateUI();
    m_previouslySelectedIndex = selectedRow();
}

// ---------------------------------------------------------------------------------
// Editing

void VTQueryFavoriteDesignerWindowController::addAndSelectFavorite(const QString& sql)
{
    QList<VTFavoriteQuery> favorites = m_favorites;
    favorites.append(VTFavoriteQuery(NewFavoriteName, sql));
    m_favorites = favorites;
    reloadTable();
    selectRow(m_favorites.size() - 1);
    // Without a window the two calls above do nothing, and this index is all that tells
    // windowDidLoad() which row to select. With a window the selection handler has already set it.
    m_previouslySelectedIndex = m_favorites.size() - 1;
}

// Writes both fields into the favorite at the index without checking that they belong to it; that
// is up to the caller. An index of -1 or a window not yet built makes it do nothing.
void VTQueryFavoriteDesignerWindowController::updateFavorite(qsizetype index)
{
    if (index < 0 || index >= m_favorites.size() || !m_favoriteNameTextField || !m_queryTextView)
        return;
    // Access through the non-const list separates it from copies that share its data, so a list
    // handed out earlier keeps its old entries.
    VTFavoriteQuery& favorite = m_favorites[index];
    favorite.setFavoriteName(m_favoriteNameTextField->text());
    favorite.setFavoriteQuerySQL(m_queryTextView->string());
}

// Overwrites both fields with the selected favorite, so text not yet stored through
// updateFavorite() is lost. With no row selected, the fields are emptied and locked, because there
// is no favorite for typed text to go to.
void VTQueryFavoriteDesignerWindowController::updateUI()
{
    if (!m_favoriteNameTextField || !m_queryTextView)
        return;
    const qsizetype row = selectedRow();
    m_favoriteSegmentedControl->button(RemoveSegment)->setEnabled(row >= 0);
    if (row < 0) {
        m_favoriteNameTextField->clear();
        m_favoriteNameTextField->setEnabled(false);
        m_queryTextView->setPlainText(QString());
        m_queryTextView->setReadOnly(true);
        return;
    }
    m_favoriteNameTextField->setEnabled(true);
    m_queryTextView->setReadOnly(false);
    const VTFavoriteQuery& favorite = m_favorites.at(row);
    m_favoriteNameTextField->setText(favorite.favoriteName());
    m_queryTextView->setPlainText(favorite.favoriteQuerySQL().isNull() ? QString() : favorite.favoriteQuerySQL());
}

void VTQueryFavoriteDesignerWindowController::onSegment(int segment)
{
    if (segment == AddSegment) {
        logMessage(QStringLiteral("Add favorite"));
        // Stores the open edits before the selection moves on. With two favorites and row 1
        // selected, the fields go into favorite 1, and the new one is added and selected at index
        // 2.
        updateFavorite(selectedRow());
        addAndSelectFavorite(QString(""));
        updateUI();
        return;
    }
    if (segment == RemoveSegment) {
        const qsizetype row = selectedRow();
        if (row < 0 || row >= m_favorites.size())
            return;
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Removing favorite at index: %ld (%@)"), qint64(row),
                                                 m_favorites.at(row).favoriteName());
        QList<VTFavoriteQuery> favorites = m_favorites;
        favorites.removeAt(row);
        m_favorites = favorites;
        // Has to come before deselectAll(), which runs the selection handler. After removing row 1
        // of three, the former row 2 sits at index 1, and a remembered 1 would write the removed
        // favorite's name and SQL over it.
        m_previouslySelectedIndex = -1;
        deselectAll();
        reloadTable();
        // No neighbour is selected after a removal, so this empties and locks the fields.
        updateUI();
    }
}

// Stores on each edit of the name, so that the list shows it as it is typed. The fields are not
// filled again, which leaves the cursor where it is. The SQL has no such handler: it is stored
// along with a name edit, on a change of selection, on adding a favorite and on OK.
void VTQueryFavoriteDesignerWindowController::controlTextDidChange()
{
    logMessage(QStringLiteral("Update favorite"));
    updateFavorite(selectedRow());
    reloadTable();
}

void VTQueryFavoriteDesignerWindowController::onOK()
{
    // SQL typed since the last store is still just in the text view; without this call it would be
    // missing from the favorites that the opener reads.
    updateFavorite(selectedRow());
    endSheetWithReturnCode(1);
}

void VTQueryFavoriteDesignerWindowController::onCancel()
{
    // The fields are not stored, but changes already in m_favorites are not rolled back either.
    // The return code 0 is what tells the opener that the sheet was cancelled.
    endSheetWithReturnCode(0);
}
