/*
 * Equips SQL editors with a highlighter, a source of names and the user's preferences. A sheet can
 * call the steps singly or use connectToDocument(), which runs them in the order they depend on:
 * names first, then the highlighter that uses them, then the preferences, which configure the
 * highlighter already bound to the editor.
 */
#include "SQLiteSheetEditor.h"

#include "ApplicationPreferences.h"
#include "CoderTheme.h"
#include "SQLHighlighter.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDocument.h"
#include "VTTextView.h"
#include "VTLineNumberRuler.h"
#include "VTTextViewCompletionDelegateHelper.h"

#include <QFontDatabase>

std::unique_ptr<VTTextViewCompletionDelegateHelper> SQLiteSheetEditor::makeNameSource(SQLiteDocument* document)
{
    if (!document)
        return nullptr;
    auto names = std::make_unique<VTTextViewCompletionDelegateHelper>();
    names->setDatabaseConnectionDetails(document->databaseConnectionDetails());
    return names;
}

SQLHighlighter* SQLiteSheetEditor::attachHighlighter(VTTextView* editor, SQLiteDocument* document,
                                                     VTTextViewCompletionDelegateHelper* names,
                                                     HighligherDelegate* delegate)
{
    auto* highlighter = new SQLHighlighter(editor);
    if (document)
        highlighter->setSqlPreParsingOptions(*document->databaseConnectionDetails()->createPreParserOptions());
    // The caller keeps ownership of both names and delegate, and either may be null. Whoever
    // destroys a delegate before the editor has to detach it from the highlighter first.
    highlighter->setSqlDelegate(names);
    highlighter->setDelegate(delegate);
    editor->setSyntaxHighlighter(highlighter);
    return highlighter;
}

void SQLiteSheetEditor::applyPreferences(VTTextView* editor, SQLiteDocument* document)
{
    const ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    if (preferences.showLineNumbers())
        editor->enableLineNumbers();
    else
        editor->disableLineNumbers();
    const CoderTheme::Pointer theme = CoderTheme::currentTheme();
    if (theme && theme->font())
        editor->setFont(*theme->font());
    VTSyntaxHighlighter* highlighter = editor->syntaxHighlighter();
    // Line numbers and font are applied even without a highlighter; the switch, colours and
    // keywords below need one, so attachHighlighter() comes before this call.
    if (!highlighter)
        return;
    highlighter->setEnabled(preferences.enableSyntaxHighlighting());
    if (theme)
        highlighter->setTheme(theme);
    if (document) {
        const auto details = document->databaseConnectionDetails();
        highlighter->updateKeywordCache(details->sqlKeywords(), details->sqlFunctions());
    }
}

void SQLiteSheetEditor::prepareEditor(VTTextView* editor)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed-pitch family takes the general font's point size, so SQL text matches the size of
    // the surrounding interface.
    font.setPointSizeF(QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF());
    editor->setFont(font);
    if (VTLineNumberRuler* ruler = editor->lineNumberView())
        ruler->setBackgroundColor(QColor::fromRgbF(0.96484375f, 0.96484375f, 0.96484375f, 1.0f));
}

void SQLiteSheetEditor::connectToDocument(VTTextView* editor, SQLiteDocument* document,
                                          std::unique_ptr<VTTextViewCompletionDelegateHelper>& names)
{
    // Assigning names destroys the previous helper, so the editor lets go of it first. Without a
    // document names becomes null, and the editor ends up with no completion delegate.
    editor->setCompletionDelegate(nullptr);
    names = makeNameSource(document);
    attachHighlighter(editor, document, names.get(), nullptr);
    editor->setCompletionDelegate(names.get());
    applyPreferencesKeepingFont(editor, document);
}

void SQLiteSheetEditor::applyPreferencesKeepingFont(VTTextView* editor, SQLiteDocument* document)
{
    // applyPreferences() may install the theme's font, so the editor's own is saved and put back
    // afterwards.
    const QFont font = editor->font();
    applyPreferences(editor, document);
    editor->setFont(font);
    // applyPreferences() starts no pass itself; this one brings new colours and keywords to text
    // already present.
    editor->highlight();
}
