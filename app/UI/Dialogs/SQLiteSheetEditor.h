#pragma once

#include <memory>

class HighligherDelegate;
class SQLHighlighter;
class SQLiteDocument;
class VTTextView;
class VTTextViewCompletionDelegateHelper;

// The SQL editors of the designer sheets, set up one way: a highlighter bound to the
// editor that colours the document's keywords, functions, tables and columns, line
// numbers and colouring by the application's preferences, and the theme's font. Without
// a document the editor shows plain SQL and still reports its highlighting passes.
class SQLiteSheetEditor
{
public:
    SQLiteSheetEditor() = delete;

    // A name source over the document's connection (none without a document); the sheet
    // keeps it as long as its editor.
    [[nodiscard]] static std::unique_ptr<VTTextViewCompletionDelegateHelper> makeNameSource(SQLiteDocument* document);
    // Binds a new highlighter to the editor (which owns it) with `delegate` told of every
    // pass and `names` as its source of names.
    static SQLHighlighter* attachHighlighter(VTTextView* editor, SQLiteDocument* document,
                                             VTTextViewCompletionDelegateHelper* names, HighligherDelegate* delegate);
    // Line numbers, the colouring switch, the current theme and its font, and the
    // keyword lists of the document's connection.
    static void applyPreferences(VTTextView* editor, SQLiteDocument* document);

    // The set-up of a sheet's editor once its window is built: a fixed-pitch font of the
    // system's size and a light grey line-number ruler.
    static void prepareEditor(VTTextView* editor);
    // Makes `names` the editor's source of names and completions over the document, binds a
    // new highlighter to it and applies the preferences.
    static void connectToDocument(VTTextView* editor, SQLiteDocument* document,
                                  std::unique_ptr<VTTextViewCompletionDelegateHelper>& names);
    // applyPreferences for an editor that keeps the fixed-pitch font it was given: the
    // theme only colours. The text is coloured again.
    static void applyPreferencesKeepingFont(VTTextView* editor, SQLiteDocument* document);
};
