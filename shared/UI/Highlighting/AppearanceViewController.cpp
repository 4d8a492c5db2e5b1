/*
 * Lists the themes and edits the selected one's colours and font. Both tables draw their content
 * from the pane through TableSource, which passes its view along so the pane can tell them apart.
 * Edits go at once into the CoderTheme objects held in m_themes; applyChanges later saves these
 * and deletes what was moved to m_themesToDelete. The other controls follow the list's selection
 * through updateUI, so code that changes the list must reload it, select a row and then call
 * updateUI. The shared colour and font panels report back through a target the pane sets.
 */
#include "AppearanceViewController.h"

#include "AppearanceViewControllerDelegate.h"
#include "NSAlertBlocks.h"
#include "NSTableViewWithSingleClick.h"
#include "PJColorWellCell.h"
#include "VTColorPanel.h"
#include "VTColorWellClearTargetsOnClick.h"
#include "VTFontManager.h"
#include "VTFormat.h"
#include "VTLogHelper.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Serves one of the pane's two tables from the pane itself, as its data source.
class AppearanceViewController::TableSource : public QAbstractTableModel
{
public:
    // Owned by the pane as its parent, and keeps no data of its own. setView must follow before
    // the model is given to its table.
    TableSource(AppearanceViewController* pane, int columns, bool editable)
        : QAbstractTableModel(pane), m_pane(pane), m_columns(columns), m_editable(editable)
    {
    }

    void setView(QAbstractItemView* view) { m_view = view; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_pane->numberOfRowsInTableView(m_view);
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_columns;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return index.isValid() ? m_pane->objectValue(m_view, index.column(), index.row(), role) : QVariant();
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        // A refused value emits nothing, so the view goes on showing the old one.
        if (!m_pane->setObjectValue(m_view, value, index.column(), index.row()))
            return false;
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        // Only the theme list can be edited in place; clicks in the details table reach the pane
        // through its extended delegate.
        if (m_editable && index.isValid())
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    void reloadData()
    {
        // A reset makes the view read everything again, and it also clears the selection without a
        // selectionChanged signal. Code that reloads the theme list therefore selects a row again
        // and calls updateUI itself.
        beginResetModel();
        endResetModel();
    }
    void reloadRow(int row)
    {
        // Repaints one row without a reset, which keeps the selection and the scroll position; a
        // row out of range is ignored.
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, m_columns - 1));
    }

private:
    AppearanceViewController* m_pane;
    QAbstractItemView* m_view = nullptr;
    int m_columns;
    bool m_editable;
};

namespace {

const QString SampleText = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

} // namespace

AppearanceViewController::AppearanceViewController(QWidget* parent)
    : QWidget(parent)
    , m_currentEditingColorRow(VTNotFound)
{
    loadView();
}

AppearanceViewController::~AppearanceViewController()
{
    // Tearing the views down must not reach the pane's handlers any more.
    disconnect(m_themeTable->selectionModel(), nullptr, this, nullptr);
    m_themeDetailsTable->setExtendedDelegate(nullptr);
    // The shared panels outlive the pane; neither may call it once it is gone.
    VTColorPanel& colorPanel = VTColorPanel::sharedColorPanel();
    // The panel is shared, so its target is cleared only while it is still this pane and not one
    // that took it over later.
    if (colorPanel.target() == this)
        colorPanel.setTarget(nullptr, nullptr);
    VTFontManager& fontManager = VTFontManager::sharedFontManager();
    if (fontManager.target() == this)
        fontManager.setTarget(nullptr, nullptr);
}

void AppearanceViewController::loadView()
{
    try {
        m_themeSource = new TableSource(this, 1, true);
        m_themeTable = new QTableView(this);
        // The pane tells its tables apart by this pointer, and setModel already leads to row
        // counts being asked for, so the view has to be set first.
        m_themeSource->setView(m_themeTable);
        m_themeTable->setModel(m_themeSource);
        m_themeTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_themeTable->setSelectionMode(QAbstractItemView::SingleSelection);
        m_themeTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        m_themeTable->horizontalHeader()->hide();
        m_themeTable->horizontalHeader()->setStretchLastSection(true);
        m_themeTable->verticalHeader()->hide();
        m_themeTable->setShowGrid(false);
        m_themeTable->setMinimumWidth(180);
        // setModel gave the table this selection model, so connecting any earlier would have
        // missed it.
        connect(m_themeTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { tableViewSelectionDidChange(m_themeTable); });

        auto* segments = new QWidget(this);
        auto* segmentsLayout = new QHBoxLayout(segments);
        segmentsLayout->setContentsMargins(0, 0, 0, 0);
        segmentsLayout->setSpacing(0);
        m_segmentedControl = new QButtonGroup(this);
        const struct
        {
            Segment segment;
            QString text;
            QString toolTip;
        } segmentButtons[] = {
            {AddSegment, QStringLiteral("+"), tr("Add a new theme")},
            {RemoveSegment, QStringLiteral("\u2212"), tr("Remove the selected theme")},
            {DuplicateSegment, tr("Duplicate"), tr("Duplicate the selected theme")},
        };
        for (const auto& segmentButton : segmentButtons) {
            auto* button = new QToolButton(segments);
            button->setText(segmentButton.text);
            button->setToolTip(segmentButton.toolTip);
            button->setMinimumWidth(28);
            // The Segment value becomes the button's id, which idClicked passes on to
            // onSegmentedControl.
            m_segmentedControl->addButton(button, segmentButton.segment);
            segmentsLayout->addWidget(button);
        }
        segmentsLayout->addStretch(1);
        connect(m_segmentedControl, &QButtonGroup::idClicked, this, &AppearanceViewController::onSegmentedControl);

        // Made after the theme list, because the row count of this table depends on selectedTheme,
        // which reads the list's selection model.
        m_detailSource = new TableSource(this, 2, false);
        m_themeDetailsTable = new NSTableViewWithSingleClick(this);
        m_detailSource->setView(m_themeDetailsTable);
        m_themeDetailsTable->setModel(m_detailSource);
        // objectValue answers a QColor for this column, not a text, so the column has a delegate
        // of its own.
        m_themeDetailsTable->setItemDelegateForColumn(1, new PJColorWellCell(m_themeDetailsTable));
        m_themeDetailsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_themeDetailsTable->setSelectionMode(QAbstractItemView::SingleSelection);
        m_themeDetailsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_themeDetailsTable->setShowGrid(false);
        m_themeDetailsTable->horizontalHeader()->hide();
        m_themeDetailsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        m_themeDetailsTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
        m_themeDetailsTable->setColumnWidth(1, 90);
        m_themeDetailsTable->verticalHeader()->hide();
        // Row heights come only from the default size that reloadDetailTable sets; the minimum of
        // 1 lets small fonts go below the style's own minimum.
        m_themeDetailsTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_themeDetailsTable->verticalHeader()->setMinimumSectionSize(1);
        m_themeDetailsTable->setMinimumWidth(320);

        m_backgroundColorWell = new VTColorWellClearTargetsOnClick(this);
        m_backgroundColorWell->setToolTip(tr("Background colour"));
        connect(m_backgroundColorWell, &VTColorWell::colorChanged, this,
                [this] { onBackgroundColorChanged(m_backgroundColorWell); });
        m_selectionColorWell = new VTColorWellClearTargetsOnClick(this);
        m_selectionColorWell->setToolTip(tr("Selection colour"));
        connect(m_selectionColorWell, &VTColorWell::colorChanged, this,
                [this] { onSelectionColorChanged(m_selectionColorWell); });
        m_swapButton = new QPushButton(QStringLiteral("\u21c4"), this);
        m_swapButton->setToolTip(tr("Swap the background and selection colours"));
        m_swapButton->setFixedWidth(32);
        connect(m_swapButton, &QPushButton::clicked, this, &AppearanceViewController::onSwapBackgroundAndSelection);

        m_themeFontTextField = new QLineEdit(this);
        m_themeFontTextField->setReadOnly(true);
        m_themeFontTextField->setPlaceholderText(tr("No font"));
        m_themeFontSelectionButton = new QPushButton(tr("Select\u2026"), this);
        connect(m_themeFontSelectionButton, &QPushButton::clicked, this, &AppearanceViewController::onSelectFont);

        auto* colors = new QHBoxLayout;
        colors->addWidget(new QLabel(tr("Background:"), this));
        colors->addWidget(m_backgroundColorWell);
        colors->addWidget(m_swapButton);
        colors->addWidget(new QLabel(tr("Selection:"), this));
        colors->addWidget(m_selectionColorWell);
        colors->addStretch(1);

        auto* fontRow = new QHBoxLayout;
        fontRow->addWidget(new QLabel(tr("Font:"), this));
        fontRow->addWidget(m_themeFontTextField, 1);
        fontRow->addWidget(m_themeFontSelectionButton);

        auto* left = new QVBoxLayout;
        left->addWidget(m_themeTable, 1);
        left->addWidget(segments);
        auto* right = new QVBoxLayout;
        right->addWidget(m_themeDetailsTable, 1);
        right->addLayout(colors);
        right->addLayout(fontRow);
        auto* layout = new QHBoxLayout(this);
        layout->addLayout(left);
        layout->addLayout(right, 1);
    } catch (const std::exception& exception) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("AppearanceViewController failed with exception: %@"),
                                                 QString::fromUtf8(exception.what()));
        // Rethrown after logging, so the constructor fails rather than leave a pane with missing
        // views.
        throw;
    }
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("AppearanceViewController - loadView"));
    m_themeDetailsTable->setExtendedDelegate(this);
    m_currentEditingColorRow = VTNotFound;
    updateUI();
}

void AppearanceViewController::sortThemes(QList<CoderTheme::Pointer>& themes)
{
    // Case is ignored, so "dark" comes before "Light"; names equal but for case keep their order,
    // as the sort is stable.
    std::stable_sort(themes.begin(), themes.end(), [](const CoderTheme::Pointer& a, const CoderTheme::Pointer& b) {
        return a->displayName().compare(b->displayName(), Qt::CaseInsensitive) < 0;
    });
}

void AppearanceViewController::initialize()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("AppearanceViewController - initialize"));
    CoderTheme::initializeAllThemes();
    QList<CoderTheme::Pointer> themes = CoderTheme::allThemes();
    sortThemes(themes);
    setThemes(themes);
    // Removals not yet applied are forgotten, as the list was just read anew.
    m_themesToDelete.clear();
    reloadThemeTable();
    const CoderTheme::Pointer current = CoderTheme::currentTheme();
    // Without a current theme, or with none of that name in the list, no row is selected and
    // updateUI disables the controls.
    if (current)
        selectFirstThemeNamed(current->displayName());
    updateUI();
}

CoderTheme::Pointer AppearanceViewController::selectedTheme() const
{
    // The row is checked against m_themes because that list can change before the table is
    // reloaded; no selection gives -1 and so no theme.
    const int row = selectedThemeRow();
    return row >= 0 && row < m_themes.size() ? m_themes.at(row) : nullptr;
}

int AppearanceViewController::selectedThemeRow() const
{
    const QModelIndexList rows = m_themeTable->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void AppearanceViewController::selectThemeRow(int row)
{
    if (row < 0 || row >= m_themes.size())
        return;
    // When this changes the selection, tableViewSelectionDidChange runs and with it updateUI.
    m_themeTable->selectionModel()->setCurrentIndex(m_themeSource->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void AppearanceViewController::selectFirstThemeNamed(const QString& name)
{
    // The match is exact, including case. Of several equal names the first wins, and without a
    // match the selection stays as it is.
    for (int row = 0; row < m_themes.size(); ++row) {
        if (m_themes.at(row)->displayName() == name) {
            selectThemeRow(row);
            return;
        }
    }
}

QWidget* AppearanceViewController::windowForSheet() const
{
    return m_windowForSheet ? m_windowForSheet.data() : window();
}

void AppearanceViewController::reloadThemeTable()
{
    m_themeSource->reloadData();
}

void AppearanceViewController::reloadDetailTable()
{
    m_detailSource->reloadData();
    // The height comes from the last updateFontSize, rounded to a whole number, so that call has
    // to come before this one to take effect.
    m_themeDetailsTable->verticalHeader()->setDefaultSectionSize(qMax(1, qRound(m_themeRowHeight)));
}

void AppearanceViewController::detachColorPanel()
{
    VTColorPanel& panel = VTColorPanel::sharedColorPanel();
    // Cleared before closing, so nothing the panel reports while it closes reaches the pane.
    panel.setTarget(nullptr, nullptr);
    panel.close();
}

void AppearanceViewController::closePanels()
{
    detachColorPanel();
    VTFontManager::sharedFontManager().closeFontPanel();
}

void AppearanceViewController::tableViewSelectionDidChange(const QAbstractItemView* tableView)
{
    if (tableView != m_themeTable)
        return;
    // The panel and the edited row belong to the theme selected before. updateColor works on
    // whichever theme is selected when a colour arrives, so both are dropped before the new theme
    // is shown.
    detachColorPanel();
    m_currentEditingColorRow = VTNotFound;
    updateUI();
    m_themeDetailsTable->clearSelection();
}

QFont AppearanceViewController::previewFont(const CoderTheme::Pointer& theme) const
{
    // The fixed-width system font stands in for display only; the theme itself is not given it.
    if (theme && theme->font())
        return *theme->font();
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

void AppearanceViewController::updateUI()
{
    const CoderTheme::Pointer theme = selectedTheme();
    const bool hasTheme = theme != nullptr;
    m_themeFontTextField->setEnabled(hasTheme);
    m_themeFontSelectionButton->setEnabled(hasTheme);
    // Without a theme there is nothing for the colour controls to change either.
    m_backgroundColorWell->setEnabled(hasTheme);
    m_selectionColorWell->setEnabled(hasTheme);
    m_swapButton->setEnabled(hasTheme);
    if (!hasTheme) {
        // Without a theme the row count is 0, so this empties the details table.
        reloadDetailTable();
        return;
    }
    QPalette palette = m_themeDetailsTable->palette();
    // Base fills the area no cell covers; the label cells get the same colour through
    // BackgroundRole.
    palette.setColor(QPalette::Base, theme->backgroundColor());
    m_themeDetailsTable->setPalette(palette);
    if (theme->font()) {
        // updateFontDisplay also measures the font and reloads the table; the other branch does
        // the same without giving the theme a font.
        updateFontDisplay(*theme->font());
    } else {
        // A theme whose font is not installed keeps having none until the user picks one.
        m_themeFontTextField->clear();
        m_themeFontTextField->setFont(QFont(previewFont(theme).family(), 10));
        updateFontSize(previewFont(theme));
        reloadDetailTable();
    }
    m_backgroundColorWell->setColor(theme->backgroundColor());
    m_selectionColorWell->setColor(theme->selectionColor());
}

void AppearanceViewController::updateFontDisplay(const QFont& font)
{
    // A 12-point Courier reads "Courier, 12.0pt" here, drawn in its own family at 10 points
    // whatever the theme's size.
    m_themeFontTextField->setText(vtFormat(QStringLiteral("%@, %0.1fpt"), font.family(), font.pointSizeF()));
    m_themeFontTextField->setFont(QFont(font.family(), 10));
    // From updateUI this hands the theme its own font again; from changeFont it is the actual
    // edit.
    if (const CoderTheme::Pointer theme = selectedTheme())
        theme->setFont(font);
    updateFontSize(font);
    reloadDetailTable();
}

void AppearanceViewController::updateFontSize(const QFont& font)
{
    m_themeFontHeight = QFontMetricsF(font).size(Qt::TextSingleLine, SampleText).height() + 2;
    m_themeRowHeight = m_themeFontHeight + 2;
}

QString AppearanceViewController::labelForRow(qsizetype row)
{
    // The rows here, in colorForRow and in setColorForRow have to agree, or a label would stand
    // beside another row's colour; a new row needs a case in all three.
    switch (row) {
    case PlainTextRow: return QStringLiteral("Plain Text");
    case CommentsRow: return QStringLiteral("Comments");
    case FunctionsRow: return QStringLiteral("Functions");
    case KeywordsRow: return QStringLiteral("Keywords");
    case SchemaRow: return QStringLiteral("Schema");
    case TablesRow: return QStringLiteral("Tables");
    case ColumnsRow: return QStringLiteral("Columns");
    case StringsRow: return QStringLiteral("Strings");
    case NumbersRow: return QStringLiteral("Numbers");
    case VariablesRow: return QStringLiteral("Variables");
    default: return QString();
    }
}

QColor AppearanceViewController::colorForRow(qsizetype row, const CoderTheme::Pointer& theme)
{
    if (!theme)
        return QColor(Qt::black);
    switch (row) {
    case PlainTextRow: return theme->plainTextColor();
    case CommentsRow: return theme->commentColor();
    case FunctionsRow: return theme->functionColor();
    case KeywordsRow: return theme->keywordColor();
    case SchemaRow: return theme->schemaColor();
    case TablesRow: return theme->tableNameColor();
    case ColumnsRow: return theme->columnNameColor();
    case StringsRow: return theme->stringColor();
    case NumbersRow: return theme->numberColor();
    case VariablesRow: return theme->variableColor();
    default: return QColor(Qt::black);
    }
}

void AppearanceViewController::setColorForRow(qsizetype row, const CoderTheme::Pointer& theme, const QColor& color)
{
    // The theme is used unchecked, so callers must pass one that exists, as updateColor does. An
    // unknown row changes nothing.
    switch (row) {
    case PlainTextRow: theme->setPlainTextColor(color); break;
    case CommentsRow: theme->setCommentColor(color); break;
    case FunctionsRow: theme->setFunctionColor(color); break;
    case KeywordsRow: theme->setKeywordColor(color); break;
    case SchemaRow: theme->setSchemaColor(color); break;
    case TablesRow: theme->setTableNameColor(color); break;
    case ColumnsRow: theme->setColumnNameColor(color); break;
    case StringsRow: theme->setStringColor(color); break;
    case NumbersRow: theme->setNumberColor(color); break;
    case VariablesRow: theme->setVariableColor(color); break;
    default: break;
    }
}

QString AppearanceViewController::detailColumnIdentifier(int column)
{
    // objectValue and tableView decide by these identifiers, not by the column number, so moving
    // the colour column means changing this switch and also the delegate and width that loadView
    // sets for column 1.
    switch (column) {
    case 0: return QStringLiteral("colorName");
    case 1: return QStringLiteral("color");
    default: return QString();
    }
}

int AppearanceViewController::numberOfRowsInTableView(const QAbstractItemView* tableView) const
{
    if (tableView == m_themeTable)
        return int(m_themes.size());
    // The details table has rows only while a theme is selected; a view that is neither table gets
    // 0.
    if (tableView == m_themeDetailsTable)
        return selectedTheme() ? int(ColorRowCount) : 0;
    return 0;
}

double AppearanceViewController::heightOfRow(const QAbstractItemView* tableView) const
{
    if (tableView == m_themeDetailsTable)
        return m_themeRowHeight;
    return m_themeTable->verticalHeader()->defaultSectionSize();
}

QVariant AppearanceViewController::objectValue(const QAbstractItemView* tableView, int column, int row, int role) const
{
    if (tableView == m_themeTable) {
        if (row < 0 || row >= m_themes.size())
            return {};
        // The edit role is answered too, so the editor opens holding the current name.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_themes.at(row)->displayName();
        return {};
    }
    const CoderTheme::Pointer theme = selectedTheme();
    if (tableView != m_themeDetailsTable || !theme || row < 0 || row >= ColorRowCount)
        return {};
    const QString identifier = detailColumnIdentifier(column);
    if (identifier.compare(QStringLiteral("color"), Qt::CaseInsensitive) == 0) {
        // The bare QColor goes out under the display role for the column's delegate; the other
        // roles stay empty.
        if (role == Qt::DisplayRole)
            return colorForRow(row, theme);
        return {};
    }
    // Each label is drawn as that colour would show in an editor of the theme.
    switch (role) {
    case Qt::DisplayRole: return labelForRow(row);
    case Qt::ForegroundRole: return colorForRow(row, theme);
    case Qt::FontRole: return previewFont(theme);
    case Qt::BackgroundRole: return theme->backgroundColor();
    default: return {};
    }
}

bool AppearanceViewController::setObjectValue(const QAbstractItemView* tableView, const QVariant& value, int column,
                                              int row)
{
    Q_UNUSED(column);
    if (tableView != m_themeTable || row < 0 || row >= m_themes.size())
        return false;
    const QString name = value.toString();
    // A theme without a name could no longer be told apart in the list.
    if (name.trimmed().isEmpty())
        return false;
    // Stored as typed, outer spaces included. The row keeps its place, as the list is not sorted
    // here, and saving waits for applyChanges.
    m_themes.at(row)->setDisplayName(name);
    return true;
}

void AppearanceViewController::tableView(NSTableViewWithSingleClick* tableView, qsizetype didClickedRow, int tableColumn)
{
    if (tableView != m_themeDetailsTable)
        return;
    if (detailColumnIdentifier(tableColumn).compare(QStringLiteral("color"), Qt::CaseInsensitive) != 0)
        return;
    const CoderTheme::Pointer theme = selectedTheme();
    if (!theme || didClickedRow < 0 || didClickedRow >= ColorRowCount)
        return;
    // Set before the panel is filled: if the panel still has this pane as its target from an
    // earlier click, a colour it reports must go to the row it came from.
    m_currentEditingColorRow = didClickedRow;
    VTColorPanel& panel = VTColorPanel::sharedColorPanel();
    panel.setColor(colorForRow(didClickedRow, theme));
    panel.setTarget(this, [this](const QColor& color) { updateColor(color); });
    panel.orderFront();
}

void AppearanceViewController::updateColor(const QColor& color)
{
    const CoderTheme::Pointer theme = selectedTheme();
    // The selection or the row can be gone by the time the panel reports, so both are checked
    // again.
    if (!theme || m_currentEditingColorRow < 0 || m_currentEditingColorRow >= ColorRowCount)
        return;
    setColorForRow(m_currentEditingColorRow, theme, color);
    // Both cells are repainted, since the label is drawn in the colour too. A full reload would
    // drop the table's selection.
    m_detailSource->reloadRow(int(m_currentEditingColorRow));
}

void AppearanceViewController::onBackgroundColorChanged(VTColorWell* well)
{
    if (const CoderTheme::Pointer theme = selectedTheme()) {
        theme->setBackgroundColor(well->color());
        // The background also shows behind the labels and around the rows, so the details table
        // has to follow the well.
        updateUI();
    }
}

void AppearanceViewController::onSelectionColorChanged(VTColorWell* well)
{
    if (const CoderTheme::Pointer theme = selectedTheme()) {
        theme->setSelectionColor(well->color());
        updateUI();
    }
}

void AppearanceViewController::onSwapBackgroundAndSelection()
{
    const CoderTheme::Pointer theme = selectedTheme();
    if (!theme)
        return;
    // Kept aside because the next line overwrites it: white and blue become blue and white.
    const QColor background = theme->backgroundColor();
    theme->setBackgroundColor(theme->selectionColor());
    theme->setSelectionColor(background);
    m_backgroundColorWell->setColor(theme->backgroundColor());
    m_selectionColorWell->setColor(theme->selectionColor());
    updateUI();
}

void AppearanceViewController::onSelectFont()
{
    VTFontManager& fontManager = VTFontManager::sharedFontManager();
    // The callback carries no font; changeFont gets it by asking the manager to convert the
    // current one.
    fontManager.setTarget(this, [this] { changeFont(); });
    // The panel starts from the font it converts, so what it shows is what a change gives.
    fontManager.setSelectedFont(m_themeFontTextField->font());
    fontManager.orderFrontFontPanel();
}

void AppearanceViewController::changeFont()
{
    // The font panel stays open when the list's selection changes, so a change can arrive with no
    // theme selected, and otherwise goes to the theme selected now.
    if (!selectedTheme())
        return;
    updateFontDisplay(VTFontManager::sharedFontManager().convertFont(m_themeFontTextField->font()));
}

QString AppearanceViewController::nameForNewTheme(const QString& base) const
{
    // Tries numbers from 1 and takes the first free one, ignoring case: with "New Theme 1" and
    // "New Theme 3" present the result is "New Theme 2". The loop ends because the list is finite.
    for (qint64 number = 1;; ++number) {
        const QString name = vtFormat(QStringLiteral("%@ %ld"), base, number);
        const bool taken = std::any_of(m_themes.cbegin(), m_themes.cend(), [&name](const CoderTheme::Pointer& theme) {
            return theme->displayName().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!taken)
            return name;
    }
}

void AppearanceViewController::onSegmentedControl(int segment)
{
    // Stays null unless a theme is added, copied or removed, and the null check near the end then
    // selects nothing.
    QString name;
    bool changed = false;
    switch (segment) {
    case AddSegment:
        name = nameForNewTheme(QStringLiteral("New Theme"));
        m_themes.append(CoderTheme::newDefaultTheme(name));
        changed = true;
        break;
    case RemoveSegment: {
        if (m_themes.size() == 1) {
            Blocks::showSheetModalForWindow(
                windowForSheet(), QStringLiteral("Cannot remove the last theme"),
                QStringLiteral("The last theme cannot be removed. You must always have at least one theme."),
                QMessageBox::Warning, QString(), {QStringLiteral("OK")}, nullptr, nullptr);
            // Leaves before the reload, so the list and its selection stay untouched.
            return;
        }
        const CoderTheme::Pointer theme = selectedTheme();
        if (!theme)
            break;
        // The theme only leaves the list here; applyChanges deletes it later.
        m_themesToDelete.append(theme);
        m_themes.removeAt(selectedThemeRow());
        changed = true;
        break;
    }
    case DuplicateSegment: {
        const CoderTheme::Pointer theme = selectedTheme();
        if (!theme)
            break;
        // A copy of "Night 1" is named "Night 1 1", as the number is added to the full name.
        name = nameForNewTheme(theme->displayName());
        m_themes.append(theme->duplicateTheme(name));
        changed = true;
        break;
    }
    default:
        break;
    }
    if (changed) {
        // Sorted before the reload, since a table row is an index into m_themes.
        sortThemes(m_themes);
        // A list of one was refused above, so at least one theme is left to select.
        if (segment == RemoveSegment)
            name = m_themes.first()->displayName();
    }
    reloadThemeTable();
    if (!name.isNull())
        selectFirstThemeNamed(name);
    updateUI();
}

void AppearanceViewController::applyChanges()
{
    for (const CoderTheme::Pointer& theme : std::as_const(m_themes))
        theme->saveTheme();
    for (const CoderTheme::Pointer& theme : std::as_const(m_themesToDelete))
        theme->deleteTheme();
    // Comes after saving and deleting, so the shared list takes in both.
    CoderTheme::initializeAllThemes();
    const CoderTheme::Pointer selected = selectedTheme();
    QString themeName;
    if (selected) {
        CoderTheme::setCurrentTheme(selected);
        themeName = selected->displayName();
    } else {
        // With the list's selection cleared, the theme in force stays in force, taken
        // from the files just written.
        const CoderTheme::Pointer current = CoderTheme::currentTheme();
        CoderTheme::initializeWithThemeName(current ? current->displayName() : QString());
        if (const CoderTheme::Pointer now = CoderTheme::currentTheme())
            themeName = now->displayName();
    }
    // The name is still null when no theme is in force, and the delegate is then not called.
    if (m_delegate && !themeName.isNull())
        m_delegate->themeHasChanged(themeName);
}

void AppearanceViewController::applyDefaults()
{
    // Takes effect at once, without waiting for applyChanges, and edits not yet saved are lost
    // when the list is replaced below.
    CoderTheme::restoreThemesToDefault();
    // Restoring removed every file the pending removals point at; a restored theme can
    // have the same file name, and must not be deleted by a later apply.
    m_themesToDelete.clear();
    if (m_delegate)
        m_delegate->themeHasChanged(QStringLiteral("Default"));
    setThemes(CoderTheme::allThemes());
    reloadThemeTable();
    selectFirstThemeNamed(QStringLiteral("Default"));
    // Falls back to the first row when no theme is called "Default"; an empty list leaves nothing
    // selected.
    if (!selectedTheme())
        selectThemeRow(0);
    updateUI();
}
