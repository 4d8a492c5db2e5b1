/*
 * Builds the General preferences pane and moves values between its controls and the shared
 * ApplicationPreferences object. The constructor makes the controls and fills them at once; after
 * that, edits live in the widgets alone until applyChanges copies them back. Reloading and
 * applying are mirror images over the same controls, while resetting touches just a few of them.
 * The shortcut takes one path to the screen, whether it was loaded, recorded or reset:
 * updateQueryRecorderDisplay, which builds the value the recorder shows.
 */
#include "GeneralViewController.h"

#include "ApplicationPreferences.h"
#include "KeyNameTable.h"
#include "VTShortcutRecorder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

GeneralViewController::GeneralViewController(QWidget* parent)
    : QWidget(parent)
{
    loadView();
}

GeneralViewController::~GeneralViewController() = default;

// Makes the controls first, then arranges them in two groups, and loads the values last.
void GeneralViewController::loadView()
{
    const auto box = [this](const QString& title) { return new QCheckBox(title, this); };
    m_showLineNumbers = box(QStringLiteral("Show line numbers"));
    m_enableSyntaxHighlighting = box(QStringLiteral("Enable syntax highlighting"));
    m_enableAutocomplete = box(QStringLiteral("Complete automatically while typing"));
    m_enableAutoClosingBracketsAndQuotes = box(QStringLiteral("Insert closing brackets and quotes"));
    m_enableTableRowCounts = box(QStringLiteral("Show row counts of tables"));
    m_displayColumnsInTreeView = box(QStringLiteral("Show columns under tables"));
    m_enableDisplaySystemTables = box(QStringLiteral("Show system tables"));
    m_displayTimestampAsDate = box(QStringLiteral("Show timestamps as dates"));
    m_enableAutoDatabaseReload = box(QStringLiteral("Reload the database when its file changes"));
    m_enableEnforceForeignKeys = box(QStringLiteral("Enforce foreign keys"));
    m_queryExecutionStyle = new QComboBox(this);
    // The position of an entry is the number stored as the preference: 0 for all statements, 1 for
    // the current one. Reordering the entries would change what already stored preferences mean.
    m_queryExecutionStyle->addItems({QStringLiteral("All statements"), QStringLiteral("Current statement")});
    m_queryShortcut = new VTShortcutRecorder(this);
    // A newly recorded shortcut comes back through the display method, so it is shown in the same
    // form as a loaded one.
    connect(m_queryShortcut, &VTShortcutRecorder::shortcutRecorded, this,
            &GeneralViewController::updateQueryRecorderDisplay);

    auto* editor = new QGroupBox(QStringLiteral("SQL editor"), this);
    auto* editorLayout = new QVBoxLayout(editor);
    // Adding a box to the group's layout makes the group its parent in place of the pane.
    for (QCheckBox* check : {m_showLineNumbers, m_enableSyntaxHighlighting, m_enableAutocomplete,
                             m_enableAutoClosingBracketsAndQuotes})
        editorLayout->addWidget(check);
    // Made without a parent; addLayout below hands it to the editor group's layout, which then
    // owns it.
    auto* queries = new QFormLayout;
    queries->addRow(QStringLiteral("Execute:"), m_queryExecutionStyle);
    queries->addRow(QStringLiteral("Execute shortcut:"), m_queryShortcut);
    editorLayout->addLayout(queries);

    auto* database = new QGroupBox(QStringLiteral("Database"), this);
    auto* databaseLayout = new QVBoxLayout(database);
    for (QCheckBox* check : {m_enableTableRowCounts, m_displayColumnsInTreeView, m_enableDisplaySystemTables,
                             m_displayTimestampAsDate, m_enableAutoDatabaseReload, m_enableEnforceForeignKeys})
        databaseLayout->addWidget(check);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(editor);
    layout->addWidget(database);
    layout->addStretch(1);
    // Has to stay last: it dereferences every control made above.
    reloadFromPreferences();
}

// Overwrites whatever the controls show, so edits not yet applied are lost. A new control needs a
// line here and in applyChanges: with the latter alone, its initial state would replace the stored
// preference.
void GeneralViewController::reloadFromPreferences()
{
    const ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    m_showLineNumbers->setChecked(preferences.showLineNumbers());
    m_enableSyntaxHighlighting->setChecked(preferences.enableSyntaxHighlighting());
    m_enableTableRowCounts->setChecked(preferences.enableTableRowCounts());
    m_displayColumnsInTreeView->setChecked(preferences.displayColumnsInTreeView());
    m_displayTimestampAsDate->setChecked(preferences.displayTimestampAsDate());
    m_enableAutocomplete->setChecked(preferences.enableAutocomplete());
    m_enableAutoClosingBracketsAndQuotes->setChecked(preferences.enableAutoBracketsAndQuotes());
    m_enableAutoDatabaseReload->setChecked(preferences.sqliteAutoReloadDatabase());
    m_enableEnforceForeignKeys->setChecked(preferences.enforceForeignKeys());
    m_enableDisplaySystemTables->setChecked(preferences.enableSystemTables());
    // The preference is unsigned and may exceed the last entry, so it is capped: a stored 7
    // selects entry 1, and the next applyChanges writes 1 back.
    m_queryExecutionStyle->setCurrentIndex(int(std::min<quint64>(preferences.queryExecutionStyle(), 1)));
    updateQueryRecorderDisplay(preferences.queryMenuKeyEquivalent(), preferences.queryMenuKeyEquivalentMask());
}

void GeneralViewController::applyChanges()
{
    ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    preferences.setShowLineNumbers(m_showLineNumbers->isChecked());
    preferences.setEnableSyntaxHighlighting(m_enableSyntaxHighlighting->isChecked());
    preferences.setEnableTableRowCounts(m_enableTableRowCounts->isChecked());
    preferences.setDisplayColumnsInTreeView(m_displayColumnsInTreeView->isChecked());
    preferences.setDisplayTimestampAsDate(m_displayTimestampAsDate->isChecked());
    preferences.setEnableAutocomplete(m_enableAutocomplete->isChecked());
    preferences.setEnableAutoBracketsAndQuotes(m_enableAutoClosingBracketsAndQuotes->isChecked());
    preferences.setSqliteAutoReloadDatabase(m_enableAutoDatabaseReload->isChecked());
    preferences.setEnforceForeignKeys(m_enableEnforceForeignKeys->isChecked());
    preferences.setEnableSystemTables(m_enableDisplaySystemTables->isChecked());
    // A combo box without a selection reports -1, which as a quint64 would become
    // 18446744073709551615; the floor turns it into 0, all statements.
    preferences.setQueryExecutionStyle(quint64(std::max(0, m_queryExecutionStyle->currentIndex())));
    preferences.setQueryMenuKeyEquivalent(m_queryShortcut->characters());
    preferences.setQueryMenuKeyEquivalentMask(m_queryShortcut->modifierFlags());
}

void GeneralViewController::applyDefaults()
{
    m_showLineNumbers->setChecked(true);
    m_enableSyntaxHighlighting->setChecked(true);
    // Changes the recorder alone; the preferences keep their earlier shortcut until applyChanges
    // runs.
    updateQueryRecorderDisplay(DefaultQueryKey, DefaultQueryKeyMask);
}

void GeneralViewController::updateQueryRecorderDisplay(const QString& key, quint64 mask)
{
    const QString lower = key.toLower();
    // For the default shortcut, key "e" gives "e" as the characters and "E" as the characters
    // ignoring modifiers, with the Ctrl and Shift bits in the mask. The map is built anew on each
    // call, so it never carries a key code over from an earlier shortcut.
    QVariantMap value{{VTShortcutRecorder::ModifierFlagsKey, mask},
                      {VTShortcutRecorder::CharactersKey, lower},
                      {VTShortcutRecorder::CharactersIgnoringModifiersKey, key.toUpper()}};
    // A stored key the table does not know (or none) still shows; it only has no code.
    if (const std::optional<int> code = KeyNameTable::keyCodeForName(lower.left(1)))
        value.insert(VTShortcutRecorder::KeyCodeKey, *code);
    m_queryShortcut->setObjectValue(value);
}
