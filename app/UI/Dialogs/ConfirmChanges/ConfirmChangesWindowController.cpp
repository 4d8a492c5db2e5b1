/*
 * Lists the pending changes in a table, opens a preview of the selected one and ends with 1 or 0.
 * The change objects are shared with the caller and the model, so a tick or an accepted preview
 * alters them at once, before the sheet ends. A row number in the view is used directly as an
 * index into m_changes, so that list and the model's must keep the same content and order.
 */
#include "ConfirmChangesWindowController.h"

#include "PreviewWindowController.h"
#include "SQLiteChange.h"
#include "SQLiteChangeListModel.h"
#include "SQLiteDocument.h"
#include "SheetButtonBox.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The model exists from construction, so setChanges can be called before the window and its table
// are built.
ConfirmChangesWindowController::ConfirmChangesWindowController(QWidget* parent)
    : SheetController(parent), m_model(new SQLiteChangeListModel(this))
{
    setObjectName(QStringLiteral("ConfirmChangesWindowController"));
    setWindowTitle(QStringLiteral("Confirm Changes"));
}

ConfirmChangesWindowController::~ConfirmChangesWindowController() = default;

SQLiteDocument* ConfirmChangesWindowController::sqlDocument() const
{
    return m_sqlDocument;
}

void ConfirmChangesWindowController::setSqlDocument(SQLiteDocument* document)
{
    m_sqlDocument = document;
}

void ConfirmChangesWindowController::setChanges(const QList<std::shared_ptr<SQLiteChange>>& changes)
{
    m_changes = changes;
    m_model->setChanges(changes);
    // New rows lose the selection: the first change is selected again.
    selectFirstChange();
}

void ConfirmChangesWindowController::selectFirstChange()
{
    // Without a table yet there is nothing to select; windowDidLoad calls this again once the
    // window is built.
    if (!m_changesTableView)
        return;
    if (m_model->rowCount() > 0)
        m_changesTableView->selectRow(0);
    // Called directly because a model reset clears the selection without emitting
    // selectionChanged, and with no rows nothing is selected at all. Preview would otherwise keep
    // its old state.
    tableViewSelectionDidChange();
}

void ConfirmChangesWindowController::buildWindow()
{
    resize(640, 320);
    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(QStringLiteral("The following objects must change as well:"), this);
    layout->addWidget(message);

    m_changesTableView = new QTableView(this);
    m_changesTableView->setObjectName(QStringLiteral("changesTableView"));
    m_changesTableView->setModel(m_model);
    m_changesTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_changesTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_changesTableView->verticalHeader()->hide();
    m_changesTableView->horizontalHeader()->setSectionResizeMode(SQLiteChangeListModel::DetailsColumn,
                                                                 QHeaderView::Stretch);
    m_changesTableView->setColumnWidth(SQLiteChangeListModel::ObjectColumn, 180);
    layout->addWidget(m_changesTableView, 1);
    // Must follow setModel, which gives the view a new selection model; a connection to an earlier
    // one would miss the selection.
    connect(m_changesTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ConfirmChangesWindowController::tableViewSelectionDidChange);

    QDialogButtonBox* buttons = SheetButtonBox::add(
        layout, this, QStringLiteral("OK"), [this] { onAccept(); }, [this] { onCancel(); }, true);
    m_previewButton = buttons->addButton(QStringLiteral("Preview…"), QDialogButtonBox::ActionRole);
    m_previewButton->setObjectName(QStringLiteral("previewButton"));
    // An auto-default button could become the dialog's default when focused and take Return.
    m_previewButton->setAutoDefault(false);
    connect(m_previewButton, &QPushButton::clicked, this, &ConfirmChangesWindowController::onPreview);
}

void ConfirmChangesWindowController::windowDidLoad()
{
    // The first change is selected, so Preview works at once.
    selectFirstChange();
}

void ConfirmChangesWindowController::tableViewSelectionDidChange()
{
    // The selection signal is connected before the button is made, hence the check.
    if (m_previewButton)
        m_previewButton->setEnabled(m_changesTableView->selectionModel()->hasSelection());
}

void ConfirmChangesWindowController::onAccept()
{
    endSheetWithReturnCode(1);
}

void ConfirmChangesWindowController::onCancel()
{
    endSheetWithReturnCode(0);
}

void ConfirmChangesWindowController::onPreview()
{
    const QModelIndexList rows = m_changesTableView->selectionModel()->selectedRows();
    // Single selection leaves at most one row, so the first is the selected one.
    if (rows.isEmpty() || rows.constFirst().row() >= m_changes.size())
        return;
    // The callback holds its own shared pointer, so the change outlives a setChanges call made
    // while the preview is open.
    const std::shared_ptr<SQLiteChange> change = m_changes.at(rows.constFirst().row());
    auto* preview = new PreviewWindowController(this);
    preview->setChange(change);
    preview->setSqlDocument(m_sqlDocument);
    m_previewWindowController = preview;
    // The preview is a child of this sheet and may be destroyed first; the guard then turns null
    // and the callback does nothing.
    QPointer<PreviewWindowController> guard(preview);
    preview->beginSheetModalForWindow(this, [guard, change](qint64 returnCode) {
        // The code is read before deleteLater, and only for a return code of 1; any other code
        // leaves the change's SQL as it was.
        if (returnCode == 1 && guard)
            change->setUpdatedSQL(guard->getCode());
        if (guard)
            guard->deleteLater();
    });
}
