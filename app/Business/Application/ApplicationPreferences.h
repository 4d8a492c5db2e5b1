/*
 * Holds the settings that the whole process shares: one member in memory for each, a getter and
 * setter over it, and the key it is stored under. A setter takes effect for readers of the same
 * object at once, but the stored defaults and the observers learn of it only through
 * updateAndNotify. Several setters can therefore be called in a row and published together, with
 * one notification. There is no locking here, so calls from several threads need their own
 * ordering.
 */
#pragma once

#include <QString>

#include <functional>

class QObject;
class VTUserDefaults;

// The application's user settings, read once from the user defaults and kept in memory
// for the whole process. Setters change only the memory; updateAndNotify writes all of
// them back and announces the change.
class ApplicationPreferences
{
public:
    // The one object built on the standard defaults. An object constructed separately has its own
    // copy of the values and does not see later changes made through this one.
    static ApplicationPreferences& sharedInstance();
    static QString notificationName() { return QStringLiteral("TabuloDesk-PreferencesChangedNotification"); }
    // Calls `changed` on every later change of the preferences, for as long as `context`
    // lives; `following` records it, so a view loaded again does not follow twice.
    static void follow(QObject* context, bool& following, std::function<void()> changed);

    // Reads every value from `defaults` (absent keys read as off, 0 or null).
    explicit ApplicationPreferences(VTUserDefaults& defaults);

    // Writes every value back, synchronises and posts notificationName() once.
    void updateAndNotify();

    // The setters neither compare with the old value nor notify: setting the same value twice is
    // harmless, and a change that is not followed by updateAndNotify lasts only as long as the
    // object.
    bool disableFeedback() const { return m_disableFeedback; }
    void setDisableFeedback(bool v) { m_disableFeedback = v; }
    bool showLineNumbers() const { return m_showLineNumbers; }
    void setShowLineNumbers(bool v) { m_showLineNumbers = v; }
    bool enableSyntaxHighlighting() const { return m_enableSyntaxHighlighting; }
    void setEnableSyntaxHighlighting(bool v) { m_enableSyntaxHighlighting = v; }
    bool enableTableRowCounts() const { return m_enableTableRowCounts; }
    void setEnableTableRowCounts(bool v) { m_enableTableRowCounts = v; }
    // Returned by reference to the member, so a later setQueryMenuKeyEquivalent changes what a
    // kept reference shows; copy the string to remember the old shortcut. The same holds for
    // themeName.
    const QString& queryMenuKeyEquivalent() const { return m_queryMenuKeyEquivalent; }
    void setQueryMenuKeyEquivalent(const QString& v) { m_queryMenuKeyEquivalent = v; }
    // Qt keyboard modifiers of the Execute command.
    quint64 queryMenuKeyEquivalentMask() const { return m_queryMenuKeyEquivalentMask; }
    // The key and its modifiers are two separate settings: change both before updateAndNotify, or
    // observers see the new key with the old modifiers.
    void setQueryMenuKeyEquivalentMask(quint64 v) { m_queryMenuKeyEquivalentMask = v; }
    const QString& themeName() const { return m_themeName; }
    void setThemeName(const QString& v) { m_themeName = v; }
    bool displayColumnsInTreeView() const { return m_displayColumnsInTreeView; }
    void setDisplayColumnsInTreeView(bool v) { m_displayColumnsInTreeView = v; }
    bool displayTimestampAsDate() const { return m_displayTimestampAsDate; }
    void setDisplayTimestampAsDate(bool v) { m_displayTimestampAsDate = v; }
    bool enableAutocomplete() const { return m_enableAutocomplete; }
    void setEnableAutocomplete(bool v) { m_enableAutocomplete = v; }
    bool enableAutoBracketsAndQuotes() const { return m_enableAutoBracketsAndQuotes; }
    void setEnableAutoBracketsAndQuotes(bool v) { m_enableAutoBracketsAndQuotes = v; }
    bool sqliteAutoReloadDatabase() const { return m_sqliteAutoReloadDatabase; }
    void setSqliteAutoReloadDatabase(bool v) { m_sqliteAutoReloadDatabase = v; }
    // 0 runs every statement, 1 the statement at the caret.
    quint64 queryExecutionStyle() const { return m_queryExecutionStyle; }
    // Stored as given, with no range check: a value other than 0 or 1 is kept and written back
    // too.
    void setQueryExecutionStyle(quint64 v) { m_queryExecutionStyle = v; }
    bool enableSystemTables() const { return m_enableSystemTables; }
    void setEnableSystemTables(bool v) { m_enableSystemTables = v; }
    bool enforceForeignKeys() const { return m_enforceForeignKeys; }
    void setEnforceForeignKeys(bool v) { m_enforceForeignKeys = v; }

    // Stored settings are found by the text of these keys, not by the names of the constants. The
    // text must stay exactly as it is, spelling included, because a changed key reads as absent
    // and the user's earlier choice is lost.
    static inline const QString DisableFeedbackKey = QStringLiteral("ApplicationPreference-DisableFeedback");
    static inline const QString ShowLineNumbersKey = QStringLiteral("ApplicationPreference-ShowLingNumber");
    static inline const QString EnableSyntaxHighlightingKey = QStringLiteral("ApplicationPreference-EnableSyntaxHighlighting");
    static inline const QString EnableTableRowCountsKey = QStringLiteral("ApplicationPreference-EnableTableRowCounts");
    static inline const QString QueryMenuKeyEquivalentKey = QStringLiteral("ApplicationPreference-QueryMenuKeyEquivalent");
    static inline const QString QueryMenuKeyEquivalentMaskKey = QStringLiteral("ApplicationPreference-QueryMenuKeyEquivalentMask");
    static inline const QString ThemeNameKey = QStringLiteral("ApplicationPreference-ThemeName");
    static inline const QString DisplayColumnsInTreeViewKey = QStringLiteral("ApplicationPreference-DisplayColumnsInTreeView");
    static inline const QString DisplayTimestampAsDateKey = QStringLiteral("ApplicationPreference-DisplayTimestampAsDate");
    static inline const QString AutocompleteEnabledKey = QStringLiteral("ApplicationPreference-AutocompleteEnabled");
    static inline const QString AutoBracketsAndQuotesKey = QStringLiteral("ApplicationPreference-AutoBracketsAndQuotes");
    static inline const QString SQLiteAutoReloadDatabaseKey = QStringLiteral("ApplicationPreference-SQLiteAutoReloadDatabase");
    static inline const QString QueryExecutionStyleKey = QStringLiteral("ApplicationPreference-QueryExecutionStyle");
    static inline const QString EnableSystemTablesKey = QStringLiteral("ApplicationPreference-EnableSystemTables");
    static inline const QString EnforceForeignKeysKey = QStringLiteral("ApplicationPreference-EnforceForeignKeys");

private:
    // Held by reference and used again by updateAndNotify, so the defaults must outlive this
    // object.
    VTUserDefaults& m_defaults;
    // The initial values from here on are the same as those of absent keys, and the constructor
    // overwrites each of them.
    bool m_disableFeedback = false;
    bool m_showLineNumbers = false;
    bool m_enableSyntaxHighlighting = false;
    bool m_enableTableRowCounts = false;
    // Null when no shortcut key is stored; updateAndNotify keeps null apart from an empty string.
    QString m_queryMenuKeyEquivalent;
    quint64 m_queryMenuKeyEquivalentMask = 0;
    QString m_themeName;
    bool m_displayColumnsInTreeView = false;
    bool m_displayTimestampAsDate = false;
    bool m_enableAutocomplete = false;
    bool m_enableAutoBracketsAndQuotes = false;
    bool m_sqliteAutoReloadDatabase = false;
    quint64 m_queryExecutionStyle = 0;
    bool m_enableSystemTables = false;
    bool m_enforceForeignKeys = false;
};
