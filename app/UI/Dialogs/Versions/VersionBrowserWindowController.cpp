/*
 * Lists the stored versions of a file and reports which one the user wants back; the restoring
 * itself is left to the opener. Rows run opposite to m_versions, so each carries its index, and
 * versionAtRow turns a row into that index for both the button state and onRestore. The choice is
 * left in m_selectedVersion before the sheet ends.
 */
#include "VersionBrowserWindowController.h"

#include "SheetButtonBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

VersionBrowserWindowController::VersionBrowserWindowController(QWidget* parent)
    : SheetController(parent)
{
    setObjectName(QStringLiteral("VersionBrowserWindowController"));
    setWindowTitle(QStringLiteral("Versions"));
}

VersionBrowserWindowController::~VersionBrowserWindowController() = default;

void VersionBrowserWindowController::buildWindow()
{
    setMinimumSize(420, 300);
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Choose the version to restore:"), this);
    layout->addWidget(prompt);
    m_versionList = new QListWidget(this);
    m_versionList->setObjectName(QStringLiteral("versionList"));
    m_versionList->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_versionList, 1);
    m_warningTextField = new QLabel(this);
    m_warningTextField->setObjectName(QStringLiteral("warningTextField"));
    m_warningTextField->setWordWrap(true);
    layout->addWidget(m_warningTextField);

    QDialogButtonBox* buttons = SheetButtonBox::add(layout, this, QStringLiteral("Restore"), [this] { onRestore(); },
                                                    [this] { onCancel(); }, true);
    // Looked up by object name, so the pointer is null if no button has it; the uses below test
    // for that.
    m_restoreButton = buttons->findChild<QPushButton*>(QStringLiteral("acceptButton"));
    connect(m_versionList, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_restoreButton)
            m_restoreButton->setEnabled(versionAtRow(m_versionList->currentRow()) >= 0);
    });
    connect(m_versionList, &QListWidget::itemDoubleClicked, this, [this] { onRestore(); });
}

void VersionBrowserWindowController::windowDidLoad()
{
    m_versionList->clear();
    const QLocale locale;
    // Newest first.
    for (qsizetype index = m_versions.size() - 1; index >= 0; --index) {
        const Version& version = m_versions.at(index);
        const QString size = locale.formattedDataSize(version.size);
        const QString when = locale.toString(version.date, QLocale::LongFormat);
        auto* item = new QListWidgetItem(version.asOpened ? QStringLiteral("As opened, %1  (%2)").arg(when, size)
                                                          : QStringLiteral("%1  (%2)").arg(when, size),
                                         m_versionList);
        // Kept with the item because the row number is not the index into m_versions.
        item->setData(Qt::UserRole, qlonglong(index));
    }
    m_warningTextField->setText(m_warnsOfUnsavedChanges
                                    ? QStringLiteral("Restoring a version replaces the file and drops your unsaved changes.")
                                    : QStringLiteral("Restoring a version replaces the file with it."));
    // Preselects the newest version.
    if (m_versionList->count() > 0)
        m_versionList->setCurrentRow(0);
    if (m_restoreButton)
        m_restoreButton->setEnabled(m_versionList->count() > 0);
}

qsizetype VersionBrowserWindowController::versionAtRow(int row) const
{
    // QListWidget gives a null item for a row out of range, such as the -1 of no current row, and
    // that becomes -1 here.
    const QListWidgetItem* item = m_versionList ? m_versionList->item(row) : nullptr;
    return item ? qsizetype(item->data(Qt::UserRole).toLongLong()) : -1;
}

void VersionBrowserWindowController::onRestore()
{
    const qsizetype chosen = versionAtRow(m_versionList->currentRow());
    // A double click also leads here, without passing the button's enabled state, so the choice is
    // checked again.
    if (chosen < 0)
        return;
    m_selectedVersion = chosen;
    endSheetWithReturnCode(1);
}

void VersionBrowserWindowController::onCancel()
{
    // Clears a choice left from an earlier run of the sheet.
    m_selectedVersion = -1;
    endSheetWithReturnCode(0);
}
