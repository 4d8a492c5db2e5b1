#pragma once
// The rows of a door walk (ActionWalk) for the context menu of a code editor: the standard
// editing items, Format query and the Debug submenu, each with the state it is tried in
// and what it must do.

#include "ActionWalk.h"
#include "VTSyntaxHighlighter.h"
#include "VTTextView.h"

#include <QApplication>
#include <QClipboard>

#include <memory>

namespace TestSupport {

// For a menu opened with all of the editor's text selected and text on the clipboard;
// `typed` says whether there was an edit to undo then.
inline QList<DoorExpectation> editorMenuRows(const QString& location, const std::function<VTTextView*()>& editor, bool typed)
{
    const auto text = [editor](const QString& value, bool selectAll) {
        editor()->setPlainText(value);
        if (selectAll)
            editor()->selectAll();
    };
    const auto before = std::make_shared<QString>();
    const auto debugBefore = std::make_shared<bool>(false);
    QList<DoorExpectation> rows;
    if (typed)
        rows << reachingDoor(location + "Undo", [editor, before] { *before = editor()->toPlainText(); },
                             [editor, before] { return editor()->toPlainText() != *before; });
    else
        rows << disabledDoor(location + "Undo", "nothing was typed when the menu opened");
    rows << disabledDoor(location + "Redo", "nothing was undone when the menu opened")
         << reachingDoor(location + "Cut", [text] { text(QStringLiteral("cut me"), true); },
                         [editor] { return editor()->toPlainText().isEmpty() && QApplication::clipboard()->text() == "cut me"; })
         << reachingDoor(location + "Copy", [text] { text(QStringLiteral("copy me"), true); },
                         [] { return QApplication::clipboard()->text() == "copy me"; })
         << reachingDoor(location + "Paste",
                         [text] {
                             text(QString(), false);
                             QApplication::clipboard()->setText(QStringLiteral("pasted"));
                         },
                         [editor] { return editor()->toPlainText() == "pasted"; })
         << reachingDoor(location + "Delete", [text] { text(QStringLiteral("delete me"), true); },
                         [editor] { return editor()->toPlainText().isEmpty(); })
         << reachingDoor(location + "Select All", [text] { text(QStringLiteral("all of it"), false); },
                         [editor] { return editor()->textCursor().selectedText() == "all of it"; })
         << reachingDoor(location + "Format query", [text] { text(QStringLiteral("select a,b from t where x=1"), false); },
                         [editor] { return editor()->toPlainText() != QStringLiteral("select a,b from t where x=1"); })
         << reachingDoor(location + "Debug > Syntax highlight",
                         [editor, debugBefore] { *debugBefore = editor()->syntaxHighlighter()->isDebugEnabled(); },
                         [editor, debugBefore] { return editor()->syntaxHighlighter()->isDebugEnabled() != *debugBefore; })
         << reachingDoor(location + "Debug > Force re-highlight",
                         [text, editor] {
                             text(QStringLiteral("select 1"), false);
                             editor()->syntaxHighlighter()->setSyntaxHighlightEntries({});
                         },
                         [editor] { return !editor()->syntaxHighlighter()->syntaxHighlightEntries().isEmpty(); })
         << opensDialog(location + "Debug > Select range", "VTSelectTextRangeWindowController");
    return rows;
}

} // namespace TestSupport
