#pragma once

#include "VTTextViewPreferencesDelegate.h"

#include <QString>
#include <QtGlobal>

// The editor switches of the whole process. The shared library never reads the
// application's preferences: the application copies its values in here and then calls
// notify(); editors of query views read the three editing switches through their
// preferences delegate, and views that build editors re-read the rest when the
// notification arrives. Setters alone notify nobody. Main thread only, except that
// sharedInstance() may be first called from any thread.
class VTPreferencesDelegateHelper : public VTTextViewPreferencesDelegate
{
public:
    // 0: a run executes every statement of the editor, or of the selection when there
    // is one; 1: with nothing selected, only the statement at the caret.
    enum QueryExecutionStyle : quint64 { ExecuteAll = 0, ExecuteCurrent = 1 };

    static VTPreferencesDelegateHelper& sharedInstance();
    // "com.veltrano.tabulostudio.vtpreferencesdelegatehelpernotification"
    static QString notificationName();
    // Posts the change notification, with no sender and no user information, even when
    // nothing changed.
    void notify();

    [[nodiscard]] bool isAutocompleteEnabled() const override { return m_isAutocompleteEnabled; }
    void setIsAutocompleteEnabled(bool enabled) { m_isAutocompleteEnabled = enabled; }
    [[nodiscard]] bool shouldAutoIndent() const override { return m_shouldAutoIndent; }
    void setShouldAutoIndent(bool indent) { m_shouldAutoIndent = indent; }
    [[nodiscard]] bool shouldInsertClosingBracketsAndQuotes() const override
    {
        return m_shouldInsertClosingBracketsAndQuotes;
    }
    void setShouldInsertClosingBracketsAndQuotes(bool insert) { m_shouldInsertClosingBracketsAndQuotes = insert; }
    [[nodiscard]] bool showLineNumbers() const { return m_showLineNumbers; }
    void setShowLineNumbers(bool show) { m_showLineNumbers = show; }
    [[nodiscard]] bool enableSyntaxHighlighting() const { return m_enableSyntaxHighlighting; }
    void setEnableSyntaxHighlighting(bool enable) { m_enableSyntaxHighlighting = enable; }
    [[nodiscard]] quint64 queryExecutionStyle() const { return m_queryExecutionStyle; }
    void setQueryExecutionStyle(quint64 style) { m_queryExecutionStyle = style; }

private:
    VTPreferencesDelegateHelper() = default;

    bool m_isAutocompleteEnabled = true;
    bool m_shouldAutoIndent = false;
    bool m_shouldInsertClosingBracketsAndQuotes = false;
    bool m_showLineNumbers = true;
    bool m_enableSyntaxHighlighting = true;
    quint64 m_queryExecutionStyle = ExecuteAll;
};
