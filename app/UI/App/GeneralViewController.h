#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class VTShortcutRecorder;

// The General pane of the preferences window: a check box for each switch, the query
// execution style and the Execute shortcut. It reads the preferences when it is made
// and whenever the window shows it again; applyChanges copies the controls back into the
// preferences in memory, and the window stores them.
class GeneralViewController : public QWidget
{
    Q_OBJECT
public:
    // The Execute shortcut a reset brings back: Ctrl+Shift+E.
    static inline const QString DefaultQueryKey = QStringLiteral("e");
    static constexpr quint64 DefaultQueryKeyMask = quint64(Qt::ControlModifier | Qt::ShiftModifier);

    explicit GeneralViewController(QWidget* parent = nullptr);
    ~GeneralViewController() override;

    // Sets every control from the preferences in memory.
    void reloadFromPreferences();
    void applyChanges();
    // Checks line numbers and syntax colouring and shows Ctrl+Shift+E; the other controls
    // keep their state. Nothing is stored.
    void applyDefaults();
    // Shows `key` (its first character looked up in the key-name table) with `mask`.
    void updateQueryRecorderDisplay(const QString& key, quint64 mask);

    [[nodiscard]] QCheckBox* showLineNumbersButtonCell() const { return m_showLineNumbers; }
    [[nodiscard]] QCheckBox* enableSyntaxHighlightingButtonCell() const { return m_enableSyntaxHighlighting; }
    [[nodiscard]] QCheckBox* enableTableRowCountsCell() const { return m_enableTableRowCounts; }
    [[nodiscard]] QCheckBox* displayColumnsInTreeViewCell() const { return m_displayColumnsInTreeView; }
    [[nodiscard]] QCheckBox* displayTimestampAsDateCell() const { return m_displayTimestampAsDate; }
    [[nodiscard]] QCheckBox* enableAutocomplete() const { return m_enableAutocomplete; }
    [[nodiscard]] QCheckBox* enableAutoClosingBracketsAndQuotes() const { return m_enableAutoClosingBracketsAndQuotes; }
    [[nodiscard]] QCheckBox* enableAutoDatabaseReload() const { return m_enableAutoDatabaseReload; }
    [[nodiscard]] QCheckBox* enableEnforceForeignKeys() const { return m_enableEnforceForeignKeys; }
    [[nodiscard]] QCheckBox* enableDisplaySystemTables() const { return m_enableDisplaySystemTables; }
    [[nodiscard]] QComboBox* queryExecutionStylePopupButton() const { return m_queryExecutionStyle; }
    [[nodiscard]] VTShortcutRecorder* queryShortcutRecorder() const { return m_queryShortcut; }

private:
    void loadView();

    QCheckBox* m_showLineNumbers = nullptr;
    QCheckBox* m_enableSyntaxHighlighting = nullptr;
    QCheckBox* m_enableTableRowCounts = nullptr;
    QCheckBox* m_displayColumnsInTreeView = nullptr;
    QCheckBox* m_displayTimestampAsDate = nullptr;
    QCheckBox* m_enableAutocomplete = nullptr;
    QCheckBox* m_enableAutoClosingBracketsAndQuotes = nullptr;
    QCheckBox* m_enableAutoDatabaseReload = nullptr;
    QCheckBox* m_enableEnforceForeignKeys = nullptr;
    QCheckBox* m_enableDisplaySystemTables = nullptr;
    QComboBox* m_queryExecutionStyle = nullptr;
    VTShortcutRecorder* m_queryShortcut = nullptr;
};
