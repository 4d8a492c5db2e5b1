/*
 * Runs the sheet in which a user edits the column values of a row. The helper loads the column
 * records on a background queue, and columnsDidLoad() puts a copy of them into the table model on
 * the main thread. From there a selection change leads to updateSelection(), which shows the
 * selected record on the right, while typing, Null and import go back into the model through
 * setSelectedValue(). Save hands the model's records to the helper, which writes them in the
 * background, and changesDidApply() then closes the sheet or opens it for editing again. The
 * helper has to be set before the window loads, and m_loading and m_applying hold off a Save that
 * comes too early or twice.
 */
#include "EditRowWindowController.h"
#include "VTNull.h"

#include "EditRowColumnsTableModel.h"
#include "NSAlertBlocks.h"
#include "NSDataHexDump.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTEditRowHelper.h"
#include "NSNumberStringValue.h"
#include "VTEditRowValueConverter.h"
#include "VTFileBrowser.h"
#include "VTFilePanel.h"
#include "VTLogHelper.h"
#include "VTScaledImageView.h"
#include "VTUndecodedText.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QScopeGuard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

using VTNull::isNull;

namespace {

const QString NoSelectionText = QStringLiteral("Select a row to view its contents.");

} // namespace

EditRowWindowController::EditRowWindowController(QWidget* parent)
    : SheetController(parent)
{
}

EditRowWindowController::~EditRowWindowController() = default;

// Returns a reference, so before buildWindow() has made the model it needs a list that outlives
// the call; the static empty one serves for that.
const QList<VTEditRowColumn>& EditRowWindowController::columns() const
{
    static const QList<VTEditRowColumn> none;
    return m_model ? m_model->columns() : none;
}

QFileDialog* EditRowWindowController::filePanel() const
{
    // The panel deletes itself when it closes, and the QPointer then reads as null.
    return m_filePanel;
}

// Asks the view's selection model instead of keeping a row number, so the answer cannot drift from
// what the table shows. It is -1 both before the window is built and when nothing is selected.
int EditRowWindowController::selectedRow() const
{
    if (!m_columnsTableView)
        return -1;
    const QModelIndexList rows = m_columnsTableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void EditRowWindowController::buildWindow()
{
    // A helper without initial column values stands for a new row; with them an existing row is
    // edited. The helper therefore needs its values before the window is built.
    const bool inserting = m_editRowHelper && !m_editRowHelper->initialColumnValues();
    setWindowTitle(inserting ? QStringLiteral("Insert Row") : QStringLiteral("Edit Row"));
    resize(780, 480);

    m_model = new EditRowColumnsTableModel(this);
    m_columnsTableView = new QTableView(this);
    m_columnsTableView->setModel(m_model);
    m_columnsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_columnsTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_columnsTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_columnsTableView->setWordWrap(false);
    m_columnsTableView->setTextElideMode(Qt::ElideRight);
    m_columnsTableView->verticalHeader()->hide();
    m_columnsTableView->verticalHeader()->setDefaultSectionSize(m_columnsTableView->fontMetrics().height() + 6);
    m_columnsTableView->horizontalHeader()->setStretchLastSection(true);
    m_columnsTableView->horizontalHeader()->resizeSection(EditRowColumnsTableModel::ColumnName, 140);
    // setModel() gives the view a new selection model, so this connection has to come after it;
    // one made earlier would hang on an object the view no longer uses.
    connect(m_columnsTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &EditRowWindowController::tableViewSelectionDidChange);

    m_tabBar = new QTabBar(this);
    m_tabBar->setDrawBase(false);
    m_tabBar->setExpanding(false);
    m_tabView = new QStackedWidget(this);

    m_previewTextView = new QPlainTextEdit(this);
    m_previewImageView = new VTScaledImageView(this);
    // Text and picture share the first tab: m_rawView is a stack of its own inside m_tabView, and
    // updateSelection() chooses which of the two is in front.
    m_rawView = new QStackedWidget(this);
    m_rawView->addWidget(m_previewTextView);
    m_rawView->addWidget(m_previewImageView);
    m_hexTextView = new QPlainTextEdit(this);
    m_hexTextView->setReadOnly(true);
    m_hexTextView->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The order of these pages has to match the Tab enum and the tabs added in initializeTabs(),
    // because the tab's index is used directly as the page's index.
    m_tabView->addWidget(m_rawView);
    m_tabView->addWidget(m_hexTextView);
    // textChanged is also emitted when the sheet fills the view itself, which is why
    // setPreviewText() raises m_settingPreview around its write.
    connect(m_previewTextView, &QPlainTextEdit::textChanged, this, &EditRowWindowController::textDidChange);

    m_nullButton = new QPushButton(QStringLiteral("Null"), this);
    m_nullButton->setCheckable(true);
    m_clearButton = new QPushButton(QStringLiteral("Clear"), this);
    m_importButton = new QPushButton(QStringLiteral("Import…"), this);
    m_exportButton = new QPushButton(QStringLiteral("Export…"), this);
    // An auto-default button would take over the Enter key once it has the focus; switched off
    // here and for Cancel, Enter stays with Save.
    for (QPushButton* button : {m_nullButton, m_clearButton, m_importButton, m_exportButton})
        button->setAutoDefault(false);
    // clicked comes from the user's click and not from setChecked(), so updateSelection() can set
    // the button to match a value without storing anything. By the time onNull() runs, the button
    // already has its new state.
    connect(m_nullButton, &QPushButton::clicked, this, &EditRowWindowController::onNull);
    connect(m_clearButton, &QPushButton::clicked, this, &EditRowWindowController::onClear);
    connect(m_importButton, &QPushButton::clicked, this, &EditRowWindowController::onImport);
    connect(m_exportButton, &QPushButton::clicked, this, &EditRowWindowController::onExport);

    m_loadingProgressIndicator = new QProgressBar(this);
    // An empty range makes the bar a busy indicator, since the progress of the load is not known.
    m_loadingProgressIndicator->setRange(0, 0);
    m_loadingProgressIndicator->setMaximumWidth(120);
    m_loadingProgressIndicator->setTextVisible(false);
    m_loadingTextField = new QLabel(QStringLiteral("Loading columns…"), this);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setAutoDefault(false);
    m_acceptButton = new QPushButton(QStringLiteral("Save"), this);
    m_acceptButton->setDefault(true);
    connect(m_cancelButton, &QPushButton::clicked, this, &EditRowWindowController::onCancel);
    connect(m_acceptButton, &QPushButton::clicked, this, &EditRowWindowController::onAccept);

    auto* valueButtons = new QHBoxLayout;
    valueButtons->addWidget(m_nullButton);
    valueButtons->addWidget(m_clearButton);
    valueButtons->addStretch(1);
    valueButtons->addWidget(m_importButton);
    valueButtons->addWidget(m_exportButton);
    auto* valuePane = new QWidget(this);
    auto* valueLayout = new QVBoxLayout(valuePane);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    valueLayout->addWidget(m_tabBar);
    valueLayout->addWidget(m_tabView, 1);
    valueLayout->addLayout(valueButtons);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_columnsTableView);
    splitter->addWidget(valuePane);
    splitter->setSizes({330, 430});

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_loadingProgressIndicator);
    bottom->addWidget(m_loadingTextField);
    bottom->addStretch(1);
    bottom->addWidget(m_cancelButton);
    bottom->addWidget(m_acceptButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
}

void EditRowWindowController::initializeTabs()
{
    const struct
    {
        const char* image;
        const char* title;
    } items[] = {{":/images/Tab_Preview.svg", "Raw"}, {":/images/Tab_Hex.svg", "Hex"}};
    // One index serves as tab, page and shortcut number: index 0 is Raw with Ctrl+0, index 1 is
    // Hex with Ctrl+1.
    for (int index = 0; index < 2; ++index) {
        const QString title = QString::fromLatin1(items[index].title);
        QIcon icon(QString::fromLatin1(items[index].image));
        icon.setIsMask(true);
        m_tabBar->addTab(icon, title);
        m_tabBar->setTabToolTip(index, title);
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + index)), this);
        connect(shortcut, &QShortcut::activated, m_tabBar, [this, index] { m_tabBar->setCurrentIndex(index); });
    }
    // Adding the first tab already made it current, before this connection existed. Nothing is
    // missed, as the stack also starts on page 0.
    connect(m_tabBar, &QTabBar::currentChanged, m_tabView, &QStackedWidget::setCurrentIndex);
    // The layout measured the bar while it had no tabs.
    m_tabBar->updateGeometry();
}

void EditRowWindowController::windowDidLoad()
{
    // The background job below calls the helper without a check, so it has to be there by now.
    VT_ASSERT(m_editRowHelper, "EditRowHelper cannot be nil.");
    initializeTabs();
    setPreviewText(NoSelectionText);
    m_rawView->setCurrentWidget(m_previewTextView);
    m_loadingProgressIndicator->show();
    m_loadingTextField->show();
    // Cancel is left out, so the sheet can be closed while the columns load. The table comes back
    // in columnsDidLoad(), the value buttons with a selected row, and Save with the first edit.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_nullButton, m_clearButton, m_importButton,
                                                            m_exportButton, m_acceptButton, m_columnsTableView})
        widget->setEnabled(false);
    m_previewTextView->setReadOnly(true);

    m_loading = true;
    // The job holds its own share of the helper, so the helper lives until the load ends even if
    // the sheet is closed first. The sheet itself is held weakly and looked at only back on the
    // main thread.
    const std::shared_ptr<VTEditRowHelper> helper = m_editRowHelper;
    const QPointer<EditRowWindowController> self(this);
    VTDispatch::global([helper, self] {
        VTError error;
        const bool loaded = helper->loadTableColumns(&error);
        // The records are read on the worker once the load has finished, and travel to the main
        // thread as a copy inside the lambda.
        const std::optional<QList<VTEditRowColumn>> columns = helper->tableColumns();
        VTDispatch::main([self, loaded, error, columns] {
            if (self)
                self->columnsDidLoad(loaded, error, columns);
        });
    });
}

void EditRowWindowController::columnsDidLoad(bool loaded, const VTError& error,
                                             const std::optional<QList<VTEditRowColumn>>& columns)
{
    m_loading = false;
    m_loadingProgressIndicator->hide();
    // A table that cannot be found would leave an empty sheet with no word why.
    if (!loaded && error.isSet())
        m_loadingTextField->setText(error.localizedDescription());
    else
        m_loadingTextField->hide();
    // A load without records gives an empty list and so an empty table. This copy stays as loaded
    // while the model's records take the edits, so onClear() has something to go back to.
    m_loadedColumns = columns.value_or(QList<VTEditRowColumn>());
    m_columnsTableView->setEnabled(true);
    m_model->setColumns(m_loadedColumns);
    // Resetting a model drops the selection without a selectionChanged signal, so the value pane
    // has to be brought up to date by hand.
    updateSelection();
}

void EditRowWindowController::tableViewSelectionDidChange()
{
    // The model is told the row before the pane is refreshed, because it draws the selected row in
    // other colours.
    m_model->setSelectedRow(selectedRow());
    updateSelection();
}

void EditRowWindowController::setPreviewText(const QString& text, bool grey)
{
    // setPlainText() emits textChanged before it returns. Without the flag, merely showing a
    // column would store its text as an edit, mark it modified and enable Save.
    m_settingPreview = true;
    m_previewTextView->setPlainText(text);
    m_settingPreview = false;
    QPalette palette = m_previewTextView->palette();
    // The normal colour comes from the sheet's palette, not the view's, since the view's own may
    // still be grey from the column shown before.
    palette.setColor(QPalette::Text, grey ? QColor(Qt::gray) : this->palette().color(QPalette::Text));
    m_previewTextView->setPalette(palette);
}

void EditRowWindowController::setHexText(const QByteArray& bytes)
{
    m_hexTextView->setPlainText(HexDump::hexdump(bytes));
}

// Brings the whole value pane in line with the selected record: it first sets a common starting
// state, then lets the kind of column and the type of its value narrow it. It only reads the
// record, so callers that change a value have to store it in the model first. It runs after a
// load, a selection change, Clear, an import and a failed save.
void EditRowWindowController::updateSelection()
{
    if (!m_model)
        return;
    // Back to the text page with no picture, so that an image from the column shown before does
    // not stay in front of a text value.
    m_rawView->setCurrentWidget(m_previewTextView);
    m_previewImageView->setImage(QImage());
    const int row = selectedRow();
    m_nullButton->setChecked(false);
    if (row < 0) {
        m_nullButton->setEnabled(false);
        m_clearButton->setEnabled(false);
        m_exportButton->setEnabled(false);
        m_importButton->setEnabled(false);
        setPreviewText(NoSelectionText);
        m_previewTextView->setReadOnly(true);
        setHexText({});
        return;
    }
    // Everything is on to begin with; the branches below take back what does not fit the column.
    m_nullButton->setEnabled(true);
    m_exportButton->setEnabled(true);
    m_importButton->setEnabled(true);
    m_clearButton->setEnabled(true);
    m_previewTextView->setReadOnly(false);
    setHexText({});
    m_hexTextView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // This is a reference into the model's list and has to stay valid to the end of the method.
    // Nothing below may replace the record, which is another reason for setPreviewText() to keep
    // textDidChange() from acting.
    const VTEditRowColumn& column = m_model->columnAt(row);
    // Checked before the value, so an identity column shows this text whether or not it holds one.
    // The return comes before the scope guard is set up, hence the read-only state is set here as
    // well.
    if (column.isIdentity) {
        setPreviewText(QStringLiteral("<auto increment>"), true);
        m_previewTextView->setReadOnly(true);
        m_nullButton->setEnabled(false);
        m_exportButton->setEnabled(false);
        m_importButton->setEnabled(false);
        return;
    }
    // A computed column shows what it holds and takes nothing typed.
    const auto readOnlyWhenComputed = qScopeGuard([this, &column] {
        // Runs on each return below and at the end, thus after the branches that turn Import on,
        // and has the last word over them. Export is not touched, so a computed value can still be
        // written to a file.
        if (!column.isComputed)
            return;
        m_previewTextView->setReadOnly(true);
        m_nullButton->setEnabled(false);
        m_importButton->setEnabled(false);
        m_clearButton->setEnabled(false);
    });
    // An empty optional means that no value is given, which differs from a value that is NULL. The
    // default is shown instead: with a default of 0 the pane reads "0" and Null is up, without a
    // default the pane is empty and Null is down.
    if (!column.columnCurrentValue) {
        if (isNull(column.columnDefaultValue)) {
            m_nullButton->setChecked(true);
            setPreviewText(QString());
        } else {
            setPreviewText(column.columnDefaultValue.toString());
        }
        return;
    }
    const QVariant& value = *column.columnCurrentValue;
    if (isNull(value)) {
        m_nullButton->setChecked(true);
        setPreviewText(QString());
        m_exportButton->setEnabled(false);
        m_importButton->setEnabled(true);
    } else if (value.typeId() == QMetaType::QString) {
        setPreviewText(value.toString());
        // The dump shows the UTF-8 form of the text, so "é" appears as the two bytes C3 A9.
        setHexText(value.toString().toUtf8());
    } else if (VTUndecodedText::isUndecodedText(value)) {
        // A text of bytes that are no UTF-8: shown as it reads, the hex dump of its bytes.
        setPreviewText(value.toString());
        setHexText(value.value<VTUndecodedText>().bytes());
    } else if (NumberStringValue::isNumber(value)) {
        // The dump is of the digits as text, not of the number's binary form: 42 gives the bytes
        // 34 32.
        const QString text = NumberStringValue::stringValue(value);
        setPreviewText(text);
        setHexText(text.toUtf8());
    } else if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        // Whether bytes are a picture is found out by trying to decode them; a null image means
        // that no image format fitted.
        const QImage image = QImage::fromData(bytes);
        if (!image.isNull()) {
            m_previewImageView->setImage(image);
            m_rawView->setCurrentWidget(m_previewImageView);
        } else {
            setPreviewText(QStringLiteral("%1 bytes").arg(bytes.size()));
            // The text is a summary such as "16 bytes", not the value. If it could be edited, one
            // keystroke would replace the binary data with that sentence.
            m_previewTextView->setReadOnly(true);
        }
        setHexText(bytes);
        m_exportButton->setEnabled(true);
        m_importButton->setEnabled(true);
    } else if (value.typeId() == QMetaType::QDateTime) {
        setPreviewText(VTEditRowValueConverter::dateString(value.toDateTime()));
        setHexText({});
    } else {
        VTLogHelper::sharedInstance().logMessage("BREAK");
    }
}

// The one way in for typed, null and imported values. It changes a copy of the record and hands it
// back whole, so that the model can redraw the row. It does not compare with the loaded value, so
// typing a character and deleting it still counts as a modification; Clear undoes that. The value
// pane is left to the caller.
void EditRowWindowController::setSelectedValue(const std::optional<QVariant>& value)
{
    const int row = selectedRow();
    if (row < 0)
        return;
    VTEditRowColumn column = m_model->columnAt(row);
    column.columnCurrentValue = value;
    column.hasBeenModified = true;
    m_model->setColumnAt(row, column);
    m_acceptButton->setEnabled(true);
}

void EditRowWindowController::textDidChange()
{
    if (m_settingPreview || selectedRow() < 0)
        return;
    m_nullButton->setChecked(false);
    // Typed text is stored as a string whatever type was loaded: changing the number 42 to 43
    // leaves the string "43" in the record.
    setSelectedValue(QVariant(m_previewTextView->toPlainText()));
}

void EditRowWindowController::onNull()
{
    if (selectedRow() < 0)
        return;
    // The column may have been showing a picture, and both outcomes below need the text page.
    m_rawView->setCurrentWidget(m_previewTextView);
    m_previewImageView->setImage(QImage());
    if (m_nullButton->isChecked()) {
        // This is a present value that is NULL, not an empty optional, which would mean that no
        // value is given and bring back the column's default.
        setSelectedValue(QVariant());
        setPreviewText(QString());
    } else {
        // Releasing Null has to leave some value behind, and an empty string is the one the user
        // can go on typing into.
        setSelectedValue(QVariant(QString()));
        setPreviewText(QString());
        setHexText({});
    }
}

void EditRowWindowController::onClear()
{
    const int row = selectedRow();
    if (row < 0 || row >= m_loadedColumns.size())
        return;
    // The same row number fits both lists, since records are replaced in place and not moved. The
    // whole loaded record goes back, its modified flag included, which is what
    // updateAcceptButton() then looks at.
    m_model->setColumnAt(row, m_loadedColumns.at(row));
    updateAcceptButton();
    updateSelection();
}

// Works out Save from all records, as clearing one column must not drop the edits of another: with
// two columns edited, the first Clear leaves Save on and the second turns it off.
void EditRowWindowController::updateAcceptButton()
{
    const QList<VTEditRowColumn>& records = m_model->columns();
    m_acceptButton->setEnabled(
        std::any_of(records.begin(), records.end(), [](const VTEditRowColumn& c) { return c.hasBeenModified; }));
}

void EditRowWindowController::onImport()
{
    if (selectedRow() < 0)
        return;
    // The call returns while the panel is still open; the work goes on in importValueFromFile()
    // once a file is chosen.
    showFilePanel(QStringLiteral("Choose a location to import data."), QFileDialog::AcceptOpen,
                  QFileDialog::ExistingFile, &EditRowWindowController::importValueFromFile);
}

void EditRowWindowController::showFilePanel(const QString& title, QFileDialog::AcceptMode acceptMode,
                                            QFileDialog::FileMode fileMode,
                                            void (EditRowWindowController::*chosen)(const QString&))
{
    auto* panel = new VTFilePanel(this, title);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(acceptMode);
    panel->setFileMode(fileMode);
    // Keeps the user off the sheet while the panel is open, so the file goes to the row that was
    // selected when it was asked for.
    panel->setWindowModality(Qt::WindowModal);
    m_filePanel = panel;
    // fileSelected is emitted on acceptance, so cancelling the panel runs nothing.
    connect(panel, &QFileDialog::fileSelected, this, chosen);
    panel->open();
}

void EditRowWindowController::importValueFromFile(const QString& path)
{
    if (selectedRow() < 0)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VTLogHelper::sharedInstance().logMessage("Could not read %@: %@", path, file.errorString());
        return;
    }
    // The value is stored first because updateSelection() reads it back from the model. An
    // unreadable file has returned above, with the old value untouched.
    setSelectedValue(VTEditRowValueConverter::valueFromFileData(file.readAll()));
    updateSelection();
}

void EditRowWindowController::onExport()
{
    if (selectedRow() < 0)
        return;
    showFilePanel(QStringLiteral("Choose a location to export data."), QFileDialog::AcceptSave, QFileDialog::AnyFile,
                  &EditRowWindowController::exportValueToFile);
}

void EditRowWindowController::exportValueToFile(const QString& path)
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // Takes the record from the model, so an edit that has not been saved is exported as it stands
    // on the sheet.
    const std::optional<QByteArray> bytes = previewData(m_model->columnAt(row).columnCurrentValue);
    if (!bytes)
        return;
    // QSaveFile writes to a temporary file and replaces the target on commit(). If opening,
    // writing or committing fails, a file that was already there keeps its old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        VTLogHelper::sharedInstance().logMessage("Could not write %@: %@", path, file.errorString());
        return;
    }
    revealInFileBrowser(path);
}

void EditRowWindowController::revealInFileBrowser(const QString& path)
{
    VTFileBrowser::revealFile(path);
}

std::optional<QByteArray> EditRowWindowController::previewData(const std::optional<QVariant>& value)
{
    std::optional<QByteArray> bytes = VTEditRowValueConverter::exportData(value);
    // exportData() answers a missing value with bytes, so getting none means that a value is
    // present and its type name can be read.
    if (!bytes)
        VTLogHelper::sharedInstance().logMessage("Dont know what to do with data of class: %@",
                                                 QString::fromLatin1(value->typeName()));
    return bytes;
}

// Switches all the buttons alike, whatever column is selected. After turning them on,
// updateSelection() has to follow, to take back those that do not fit the column.
void EditRowWindowController::setEditingEnabled(bool enabled)
{
    for (QPushButton* button : {m_cancelButton, m_acceptButton, m_importButton, m_exportButton, m_clearButton,
                                m_nullButton})
        button->setEnabled(enabled);
    m_previewTextView->setReadOnly(!enabled);
}

void EditRowWindowController::onAccept()
{
    // Save is disabled in both states, but this is a public slot and can be called directly. A
    // second run would write the row again while the first is still busy.
    if (m_applying || m_loading)
        return;
    m_applying = true;
    setEditingEnabled(false);
    // Handed over on the main thread before the job is queued, so the worker finds the user's
    // records in place.
    m_editRowHelper->setTableColumns(m_model->columns());
    const std::shared_ptr<VTEditRowHelper> helper = m_editRowHelper;
    const QPointer<EditRowWindowController> self(this);
    VTDispatch::global([helper, self] {
        VTError error;
        helper->applyChanges(&error);
        VTDispatch::main([self, error] {
            if (self)
                self->changesDidApply(error);
        });
    });
}

// Success is judged by the error alone. On failure the sheet stays open with the user's edits
// still in the model, so that Save can be tried again.
void EditRowWindowController::changesDidApply(const VTError& error)
{
    m_applying = false;
    if (!error.isSet()) {
        // The opener reads the row as stored from the helper.
        endSheetWithReturnCode(1);
        return;
    }
    setEditingEnabled(true);
    // The buttons that depend on the selected column follow it again.
    updateSelection();
    Blocks::showSheetModalForWindow(this, error.localizedDescription(), QString(), QMessageBox::Warning, QString(),
                                    {QStringLiteral("OK")}, nullptr, nullptr);
}

// Refused while the row is being written, since code 0 would tell the opener that nothing changed
// when the write may yet succeed. reject() has the same check for Escape and the close button.
void EditRowWindowController::onCancel()
{
    if (m_applying)
        return;
    endSheetWithReturnCode(0);
}

void EditRowWindowController::reject()
{
    if (m_applying)
        return;
    SheetController::reject();
}
