#pragma once

#include "CoderTheme.h"
#include "QtPrinters.h"
#include "SQLHighlighter.h"
#include "SQLMetadataTokenizerOptions.h"
#include "TestSupport.h"
#include "VTTextView.h"
#include "VTTextViewPreferencesDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

inline void PrintTo(const VTRange& range, std::ostream* os)
{
    *os << '{' << range.location << ", " << range.length << '}';
}

// Texts of editing cases mark the caret with "|" and a selection with « and ».
inline const QChar Caret = QLatin1Char('|');
inline const QChar SelectionStart = QChar(0x00ab);
inline const QChar SelectionEnd = QChar(0x00bb);

// The text without its markers, and the marked range.
inline std::pair<QString, VTRange> unmark(const QString& marked)
{
    QString text = marked;
    const qsizetype caret = text.indexOf(Caret);
    if (caret >= 0) {
        text.remove(caret, 1);
        return {text, VTRange(caret, 0)};
    }
    const qsizetype start = text.indexOf(SelectionStart);
    text.remove(start, 1);
    const qsizetype end = text.indexOf(SelectionEnd);
    text.remove(end, 1);
    return {text, VTRange(start, end - start)};
}

inline QString mark(QString text, VTRange selection)
{
    if (selection.length == 0)
        return text.insert(selection.location, Caret);
    text.insert(selection.end(), SelectionEnd);
    return text.insert(selection.location, SelectionStart);
}

// The editing switches of a query view, set per test.
class TestPreferences : public VTTextViewPreferencesDelegate
{
public:
    bool autocomplete = false;
    bool autoIndent = false;
    bool closingPairs = false;

    [[nodiscard]] bool isAutocompleteEnabled() const override { return autocomplete; }
    [[nodiscard]] bool shouldAutoIndent() const override { return autoIndent; }
    [[nodiscard]] bool shouldInsertClosingBracketsAndQuotes() const override { return closingPairs; }
};

// A text view that counts its beeps instead of sounding them.
class BeepCountingTextView : public VTTextView
{
public:
    using VTTextView::VTTextView;
    int beeps = 0;

protected:
    void beep() override { ++beeps; }
};

// A theme whose colours all differ, with an installed monospaced font.
inline CoderTheme::Pointer editorTestTheme()
{
    auto theme = std::make_shared<CoderTheme>();
    theme->setDisplayName(QStringLiteral("Editor test"));
    theme->setPlainTextColor(QColor(0xd0, 0xd0, 0xd0));
    theme->setCommentColor(QColor(0x60, 0xa0, 0x60));
    theme->setFunctionColor(QColor(0xff, 0x80, 0x40));
    theme->setSchemaColor(QColor(0x80, 0x80, 0xff));
    theme->setTableNameColor(QColor(0xe0, 0xc0, 0x60));
    theme->setColumnNameColor(QColor(0x60, 0xc0, 0xe0));
    theme->setStringColor(QColor(0xf0, 0x60, 0x60));
    theme->setNumberColor(QColor(0xc0, 0x80, 0xf0));
    theme->setVariableColor(QColor(0xf0, 0xb0, 0x40));
    theme->setKeywordColor(QColor(0x40, 0x90, 0xff));
    theme->setBackgroundColor(QColor(0x1e, 0x1e, 0x1e));
    theme->setSelectionColor(QColor(0x20, 0x60, 0xc0));
    theme->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 12));
    return theme;
}

// A document window holding one SQL editor, set up as query views set theirs up: the
// preferences delegate, an SQLite-dialect highlighter with keywords and the theme, and
// line numbers.
struct EditorFixture
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    BeepCountingTextView* view = nullptr;
    TestPreferences preferences;
    CoderTheme::Pointer theme = editorTestTheme();

    explicit EditorFixture(bool withPreferences = true, bool withHighlighter = true)
    {
        window->resize(640, 400);
        auto* layout = new QVBoxLayout(window.get());
        view = new BeepCountingTextView(window.get());
        layout->addWidget(view);
        if (withPreferences)
            view->setPreferencesDelegate(&preferences);
        if (withHighlighter) {
            auto* highlighter = new SQLHighlighter(view);
            SQLMetadataTokenizerOptions options;
            options.setAllowNestedMultilineComments(true);
            highlighter->setSqlPreParsingOptions(options);
            view->setSyntaxHighlighter(highlighter);
            // The word colours are taken from the theme in force when they are built.
            highlighter->setTheme(theme);
            highlighter->updateKeywordCache({QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE")},
                                            {QStringLiteral("count")});
            view->highlight();
        }
        view->enableLineNumbers();
        window->show();
    }
    ~EditorFixture() { view->setPreferencesDelegate(nullptr); }

    // Sets the text (an empty undo stack) and the selection.
    void setText(const QString& text, VTRange selection = VTRange(0, 0))
    {
        view->setPlainText(text);
        view->setSelectedRange(selection);
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString())
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view, &event);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(view, &release);
    }
    // A key that types `c`, as the keyboard sends it.
    void type(QChar c)
    {
        const int key = c == QLatin1Char('\n') ? int(Qt::Key_Return) : int(c.toUpper().unicode());
        press(key, Qt::NoModifier, c == QLatin1Char('\n') ? QStringLiteral("\r") : QString(c));
    }
};
