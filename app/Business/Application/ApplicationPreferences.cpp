/*
 * Loads every setting into memory at construction and, on request, writes them all back and tells
 * the observers. The constructor and updateAndNotify mirror each other key by key, so a new
 * setting needs a line in both. The callback given to follow receives no values and has to read
 * the new ones itself.
 */
#include "ApplicationPreferences.h"

#include "VTNotificationCenter.h"
#include "VTUserDefaults.h"

ApplicationPreferences& ApplicationPreferences::sharedInstance()
{
    // Built at the first call, so the standard defaults are read then and not at program start.
    static ApplicationPreferences preferences(VTUserDefaults::standardUserDefaults());
    return preferences;
}

ApplicationPreferences::ApplicationPreferences(VTUserDefaults& defaults)
    : m_defaults(defaults)
{
    m_disableFeedback = defaults.boolForKey(DisableFeedbackKey);
    m_showLineNumbers = defaults.boolForKey(ShowLineNumbersKey);
    m_enableSyntaxHighlighting = defaults.boolForKey(EnableSyntaxHighlightingKey);
    m_enableTableRowCounts = defaults.boolForKey(EnableTableRowCountsKey);
    m_queryMenuKeyEquivalent = defaults.stringForKey(QueryMenuKeyEquivalentKey);
    // The stored integer is converted to unsigned, here and for the execution style: a negative
    // value would wrap, -1 becoming 18446744073709551615.
    m_queryMenuKeyEquivalentMask = quint64(defaults.integerForKey(QueryMenuKeyEquivalentMaskKey));
    m_themeName = defaults.stringForKey(ThemeNameKey);
    m_displayColumnsInTreeView = defaults.boolForKey(DisplayColumnsInTreeViewKey);
    m_displayTimestampAsDate = defaults.boolForKey(DisplayTimestampAsDateKey);
    m_enableAutocomplete = defaults.boolForKey(AutocompleteEnabledKey);
    m_enableAutoBracketsAndQuotes = defaults.boolForKey(AutoBracketsAndQuotesKey);
    m_sqliteAutoReloadDatabase = defaults.boolForKey(SQLiteAutoReloadDatabaseKey);
    m_queryExecutionStyle = quint64(defaults.integerForKey(QueryExecutionStyleKey));
    m_enableSystemTables = defaults.boolForKey(EnableSystemTablesKey);
    m_enforceForeignKeys = defaults.boolForKey(EnforceForeignKeysKey);
}

void ApplicationPreferences::updateAndNotify()
{
    m_defaults.setBool(m_disableFeedback, DisableFeedbackKey);
    m_defaults.setBool(m_showLineNumbers, ShowLineNumbersKey);
    m_defaults.setBool(m_enableSyntaxHighlighting, EnableSyntaxHighlightingKey);
    m_defaults.setBool(m_enableTableRowCounts, EnableTableRowCountsKey);
    // A null string is handed over as an invalid QVariant, while an empty but non-null one goes
    // over as a string; the theme name is treated the same way.
    m_defaults.setObject(m_queryMenuKeyEquivalent.isNull() ? QVariant() : QVariant(m_queryMenuKeyEquivalent),
                         QueryMenuKeyEquivalentKey);
    m_defaults.setObject(QVariant::fromValue(m_queryMenuKeyEquivalentMask), QueryMenuKeyEquivalentMaskKey);
    m_defaults.setObject(m_themeName.isNull() ? QVariant() : QVariant(m_themeName), ThemeNameKey);
    m_defaults.setBool(m_displayColumnsInTreeView, DisplayColumnsInTreeViewKey);
    m_defaults.setBool(m_displayTimestampAsDate, DisplayTimestampAsDateKey);
    m_defaults.setBool(m_enableAutocomplete, AutocompleteEnabledKey);
    m_defaults.setBool(m_enableAutoBracketsAndQuotes, AutoBracketsAndQuotesKey);
    m_defaults.setBool(m_sqliteAutoReloadDatabase, SQLiteAutoReloadDatabaseKey);
    m_defaults.setObject(QVariant::fromValue(m_queryExecutionStyle), QueryExecutionStyleKey);
    m_defaults.setBool(m_enableSystemTables, EnableSystemTablesKey);
    m_defaults.setBool(m_enforceForeignKeys, EnforceForeignKeysKey);
    // Synchronised before the post, so that the defaults already hold the new values when an
    // observer runs.
    m_defaults.synchronize();
    VTNotificationCenter::defaultCenter().post(notificationName());
}

void ApplicationPreferences::follow(QObject* context, bool& following, std::function<void()> changed)
{
    if (following)
        return;
    // Nothing here sets the flag back to false, so it should belong to the same object as
    // `context` and live as long.
    following = true;
    VTNotificationCenter::defaultCenter().addObserver(
        notificationName(), [changed = std::move(changed)](const VTNotification&) { changed(); }, nullptr, context);
}
