#pragma once

#include "VTGoToLineWindowController.h"
#include "VTRange.h"
#include "VTSelectTextRangeWindowController.h"
#include "VTSyntaxHighlighter.h"
#include "VTTextViewCompletionsWindow.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QPagedPaintDevice;
class QTimer;
class VTError;
class VTLineNumberRuler;
class VTMutableAttributedString;
class VTQueryFormatter;
class VTAutocompleteEntry;
class VTTextStorage;
class VTTextViewCompletionDelegate;
class VTTextViewLayoutManager;
class VTTextViewPreferencesDelegate;

// The SQL editor of every window that shows SQL. Around Qt's plain-text editing it
// adds colouring while drawing through the highlighter its owner attaches, a painted
// background behind the statement the owner marks as current, error underlines, the
// editing commands of an SQL editor (auto-indent, closing brackets and quotes, typing
// over closers, bracket flashes, comment toggle, line shifts, case change, a Shift-Home
// that stops at the indentation), word selection that stops at periods, copying as
// plain text, RTF and HTML, pasting as plain text only, dropping a file to load it,
// formatting through the SQL formatter, printing, a line-number ruler and a trimmed
// context menu.
//
// Owners set it up in one order: the completion source, the preferences delegate
// (query views only), an SQLHighlighter bound to the view and enabled from the
// switches, its keyword lists and theme, and the line numbers from the switch.
//
// Key presses run keyDown → processKeyDown → processKeyEvent, and what that leaves goes
// to the editing commands named after what they do (insertText, insertNewline,
// insertTab, cancelOperation, moveUp, ...), which the completion list builds on. Each
// editing command that changes the text is one undo step. Main thread only.
class VTTextView : public QPlainTextEdit
{
    Q_OBJECT

public:
    // The statement is not painted at all in texts longer than this.
    static constexpr qsizetype LongestTextWithStatementPainting = 10'000'000;
    // Statements longer than this are painted only around what is visible ...
    static constexpr qsizetype LongestStatementPaintedWhole = 5'000;
    // ... with this many characters to spare on either side.
    static constexpr qsizetype StatementPaintingMargin = 500;
    // Longer statements are not redrawn through redrawSelectionRange.
    static constexpr qsizetype LongestRedrawnStatement = 2'048;
    // How many key and selection events the diagnostics history keeps.
    static constexpr qsizetype DebugHistoryLength = 50;
    // The tag of the "Debug" entry of the context menu.
    static constexpr int DebugMenuItemTag = 1000;

    explicit VTTextView(QWidget* parent = nullptr);
    ~VTTextView() override;

    // -- Delegates and highlighter -----------------------------------------------------
    // Not owned; the owner clears it before it goes away. None: no completions.
    [[nodiscard]] VTTextViewCompletionDelegate* completionDelegate() const { return m_completionDelegate; }
    void setCompletionDelegate(VTTextViewCompletionDelegate* delegate) { m_completionDelegate = delegate; }
    // Not owned. None: automatic completion, auto-indent and closing pairs are off.
    [[nodiscard]] VTTextViewPreferencesDelegate* preferencesDelegate() const { return m_preferencesDelegate; }
    void setPreferencesDelegate(VTTextViewPreferencesDelegate* delegate) { m_preferencesDelegate = delegate; }
    // Owned by the view from here on (made its child); none means no colouring. The
    // highlighter must be bound to this view.
    [[nodiscard]] VTSyntaxHighlighter* syntaxHighlighter() const { return m_syntaxHighlighter; }
    void setSyntaxHighlighter(VTSyntaxHighlighter* highlighter);
    // Detaches the highlighter; owners call it when they close.
    void cleanup();

    // -- Ranges the owner reads and writes ----------------------------------------------
    // The range of the last edit of characters; query views read and reset it.
    [[nodiscard]] VTRange lastEditedRange() const { return m_lastEditedRange; }
    void setLastEditedRange(VTRange range) { m_lastEditedRange = range; }
    // The current statement, painted behind the text. Setting it only stores it: the
    // owner asks for the redisplay (redrawSelectionRange or update).
    [[nodiscard]] VTRange selectedQueryRange() const { return m_selectedQueryRange; }
    void setSelectedQueryRange(VTRange range) { m_selectedQueryRange = range; }
    [[nodiscard]] VTRange queryRange() const { return m_selectedQueryRange; }
    // Redraws the current statement, when it has a location and at most 2,048 characters.
    void redrawSelectionRange();

    // -- Text -----------------------------------------------------------------------------
    [[nodiscard]] VTTextStorage* textStorage() const { return m_textStorage; }
    [[nodiscard]] VTTextViewLayoutManager* layoutManager() const { return m_customLayoutManager; }
    // The text, line breaks as "\n".
    [[nodiscard]] QString string() const;
    [[nodiscard]] qsizetype textLength() const;
    [[nodiscard]] VTRange selectedRange() const;
    void setSelectedRange(VTRange range);
    // The character at the caret, and the one before it; 0 where there is none.
    [[nodiscard]] QChar nextCharacter() const;
    [[nodiscard]] QChar lastCharacter() const;
    // Whether the text in `range` may change into `replacement`: the view must be
    // editable. Subclasses may refuse more.
    [[nodiscard]] virtual bool shouldChangeTextInRange(VTRange range, const QString& replacement) const;
    // Replaces `range` by `replacement` as one undo step, when shouldChangeTextInRange
    // agrees; returns whether it did.
    bool replaceCharactersInRange(VTRange range, const QString& replacement);
    // Statement errors and other temporary underlines; see VTTextViewLayoutManager.
    void addTemporaryUnderline(VTRange range, int style);
    void removeTemporaryUnderline(VTRange range);
    // Backgrounds the owner lays under parts of the text (marked differences), drawn for
    // display only: they never enter the text, its undo stack or its modified flag. Each
    // call replaces the earlier ones; an empty list removes them. Ranges are clipped to
    // the text.
    struct TemporaryBackground
    {
        VTRange range;
        QColor color;
    };
    void setTemporaryBackgrounds(const QList<TemporaryBackground>& backgrounds);
    [[nodiscard]] const QList<TemporaryBackground>& temporaryBackgrounds() const { return m_temporaryBackgrounds; }

    // -- Display --------------------------------------------------------------------------
    void enableLineNumbers();
    void disableLineNumbers();
    // Line numbers and the highlighter on or off as the shared editor switches say.
    void applyEditorSwitches(bool showLineNumbers, bool enableSyntaxHighlighting);
    [[nodiscard]] bool areLineNumbersShown() const;
    [[nodiscard]] VTLineNumberRuler* lineNumberView() const { return m_lineNumberView; }
    // Tokenises the whole text again, keeping the selection.
    void highlight();
    // The characters of the lines in the visible part of the view.
    [[nodiscard]] VTRange getViewableRange() const;
    // What the current statement painting covers now: the statement, the part of a long
    // statement around the visible range, or a range at VTNotFound for nothing.
    [[nodiscard]] VTRange currentStatementPaintRange() const;
    // Whether the current statement is painted at all now (not with a selection unless
    // the completion list is open, not in very long texts).
    [[nodiscard]] bool shouldPaintCurrentStatement() const;
    // The colour of the statement painting: the theme's selection colour at 30 %.
    [[nodiscard]] QColor currentStatementColor() const;
    // The character last flashed by a bracket or quote match; VTNotFound for none yet.
    [[nodiscard]] VTRange lastFindIndicatorRange() const { return m_lastFindIndicatorRange; }
    // Shows the find indicator briefly over `range`.
    void showFindIndicatorForRange(VTRange range);
    // Scrolls `range` into view (closing an open completion list).
    void scrollRangeToVisible(VTRange range);

    // -- Clipboard, drop, format, print ---------------------------------------------------
    // HTML of a coloured text: a div in the view's background colour, a pre element per
    // font family, a coloured span per run.
    [[nodiscard]] QString htmlForAttributedString(const VTMutableAttributedString& string) const;
    // "\r" removed, & < > " ' escaped, "\n" as "<br />".
    [[nodiscard]] static QString textToHtml(const QString& text);
    // The formatter "Format query" runs; owners and tests may point it elsewhere.
    [[nodiscard]] VTQueryFormatter* queryFormatter() const { return m_queryFormatter; }
    // Prints the whole text, fitted to the page width.
    void printToDevice(QPagedPaintDevice* device) const;

    // -- Context menu ---------------------------------------------------------------------
    // The platform's editing menu without its writing-direction submenu.
    [[nodiscard]] QMenu* defaultMenu(QPoint position);
    // The context menu at `position`: the default menu, a separator, "Format query"
    // (disabled when read-only), a separator and "Debug". The caller owns it.
    [[nodiscard]] QMenu* menuForEvent(QPoint position);
    [[nodiscard]] QAction* formatMenuItem() const { return m_formatMenuItem; }
    [[nodiscard]] QAction* debugMenuItem() const { return m_debugMenuItem; }

    // -- Editing commands -----------------------------------------------------------------
    // The typing rules; true when the key was handled.
    bool processKeyEvent(QKeyEvent* event);
    bool highlightMatchingBracketIfRequired(QKeyEvent* event);
    bool handleReplaceQuoteIfNeeded(QChar quote, qsizetype startQuotePosition);
    bool handleReplaceBracketIfNeeded(QChar startCharacter, QChar endCharacter);
    void insertAutoIndent();
    void insertBracket(const QString& bracket, const QString& completionBracket);
    void commentUncomment();
    // state: -1 toggles by the first line, 0 removes, 1 adds.
    void toggleLinePrefix(const QString& prefix, int forcedState);
    bool removePrefix(const QString& prefix, const QString& initialString, VTRange targetRange,
                      const QStringList& lines, qsizetype initialPoint);
    bool addPrefix(const QString& prefix, const QString& initialString, VTRange targetRange,
                   const QStringList& lines, qsizetype initialPoint);
    void lowercaseSelectedText();
    void uppercaseSelectedText();
    void moveToBeginningOfLineAndModifySelection();
    // A word-wise caret move, stopping at periods.
    void moveWord(bool forward, bool modifySelection);
    [[nodiscard]] VTRange extendRangeWithQuotesIfPossible(VTRange range) const;
    void insertTextAfterInsertionPoint(const QString& text);

    // What keys do once the typing rules have passed them on. `event` is the key press
    // when there is one.
    void insertText(const QString& text);
    void insertNewline();
    void insertTab();
    void insertBacktab();
    void cancelOperation(QKeyEvent* event = nullptr);
    void moveUp(QKeyEvent* event = nullptr);
    void moveDown(QKeyEvent* event = nullptr);
    void deleteBackward(QKeyEvent* event = nullptr);
    void deleteForward(QKeyEvent* event = nullptr);
    void selectAll();

    // -- Completion -----------------------------------------------------------------------
    // While the user types, a completion list opens by itself after a pause that depends
    // on the character typed (at once after a period, half a second after a letter, 2.5
    // seconds after a separator, digit or parenthesis, never after a quote or ";"),
    // when the switch is on and the caret is outside comments and strings. The list's
    // selected entry is previewed in the text after the partial word, painted as if
    // selected; Tab or Return inserts it, Escape takes the preview away again.

    // Opens the completion list at once (Escape, Ctrl+Space), as a request.
    void complete();
    // Opens it as the timer does: not when a letter follows the caret, after a line
    // feed, without the focus, or when the typed word is already an entry.
    void completeFromTimer();
    void doCompletion(bool timerTriggered);
    // Schedules automatic completion after `delay` seconds (0: at the next turn of the
    // event loop), when automatic completion is on and the caret allows it.
    void enqueueCompletionWindow(float delay);
    // The delay automatic completion waits after typing `character`; negative: none.
    [[nodiscard]] static float completionDelayAfterCharacter(QChar character);
    // The entries for the word at the caret, sorted; `partialRange` is set to the part
    // of the text they continue, `index` to the entry to preselect.
    [[nodiscard]] QList<VTAutocompleteEntry> getCompletions(VTRange* partialRange, qsizetype* index);
    // The order of the list: names that begin with punctuation ("_x") after the others,
    // then ignoring case and accents. Negative, 0 or positive.
    [[nodiscard]] static int sortCompletions(const QString& text, const QString& other);
    // `entries` in that order; entries of equal rank keep their order.
    [[nodiscard]] static QList<VTAutocompleteEntry> sortedCompletions(QList<VTAutocompleteEntry> entries);
    // Gathers the entries again after typing while the list is open.
    void updateCompletion();
    // What a gathering off the GUI thread hands back to the GUI thread: the sorted
    // entries, the range they continue, the entry to preselect and their measured widths.
    using CompletionsArrived = std::function<void(const QList<VTAutocompleteEntry>&, VTRange, qsizetype,
                                                  const VTTextViewCompletionsWindow::ColumnWidths&)>;
    // Asks the delegate to gather the entries for the word at the caret off the GUI
    // thread; `arrived` runs on the GUI thread with the answer of the latest request only,
    // and only while the text and selection are unchanged. False when the delegate
    // answers on the GUI thread only.
    bool requestCompletionsInBackground(const CompletionsArrived& arrived);
    // The word around `caret` that completion continues.
    [[nodiscard]] static VTRange completionWordRange(const QString& text, qsizetype caret);
    // Opens the list with gathered entries, unless the timer's rules say otherwise.
    void showCompletions(const QList<VTAutocompleteEntry>& entries, VTRange partialRange, qsizetype index,
                         bool timerTriggered, const std::optional<VTTextViewCompletionsWindow::ColumnWidths>& widths);
    // Shows entries gathered again in the open list, or closes it when none are left.
    void showUpdatedCompletions(const QList<VTAutocompleteEntry>& entries, VTRange partialRange,
                                const std::optional<VTTextViewCompletionsWindow::ColumnWidths>& widths);
    // Previews the list's selected entry.
    void navigateCompletion();
    // Inserts the rest of the selected entry and puts the caret after it.
    void insertCompletion();
    [[nodiscard]] bool isAutocompleteWindowVisible() const;
    // Stops a pending automatic completion and closes an open list with its preview.
    void invalidateAutocomplete();
    // Stops a pending automatic completion.
    void stopCompletionTimer();
    void removeCompletionText();
    void cancelCompletionAndRemovePartialText();
    void cancelCompletionWithoutDoingAnyReplacements();
    void cleanupCompletion();
    void onUndoRedo();
    // The open list, or none.
    [[nodiscard]] VTTextViewCompletionsWindow* completionsWindow() const { return m_completionsWindow; }
    // The pending automatic completion, when active.
    [[nodiscard]] const QTimer* completionTimer() const { return m_completionTimer; }
    // The preview now in the text; VTNotFound for none.
    [[nodiscard]] VTRange partialWordCompletionRange() const { return m_partialWordCompletionRange; }
    [[nodiscard]] const QString& partialWordBeforeCompletionWindow() const { return m_partialWordBeforeCompletionWindow; }

    // -- Diagnostics ----------------------------------------------------------------------
    // The newest key and selection events first.
    [[nodiscard]] const QList<QVariantMap>& debugHistory() const { return m_debugHistory; }
    void addToDebugHistory(const QVariantMap& entry);
    [[nodiscard]] QString debugTimeDisplay() const;
    [[nodiscard]] bool applicationIsTerminating() const { return m_applicationIsTerminating; }

    // The last sheets shown (possibly already closed).
    [[nodiscard]] VTGoToLineWindowController* goToLineWindowController() const { return m_goToLineWindowController; }
    [[nodiscard]] VTSelectTextRangeWindowController* selectTextRangeWindowController() const
    {
        return m_selectTextRangeWindowController;
    }

    // The leading-whitespace pattern of auto-indent.
    [[nodiscard]] static const QRegularExpression& leadingWhitespaceRegex();

public slots:
    void onFormatQuery();
    void onToggleSyntaxHighlightDebug();
    void onRehighlight();
    void onSelectRange();
    void onGoToLine();
    void onShiftLeft();
    void onShiftRight();
    void printDocument();
    void onUndo();
    void onRedo();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyDown(QKeyEvent* event);
    void processKeyDown(QKeyEvent* event);
    // The platform's handling of a key the typing rules left alone.
    void interpretKeyEvent(QKeyEvent* event);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    // Plays the alert sound.
    virtual void beep();

private:
    void initializeLineNumbers();
    void initializeContextMenu();
    void updateLineNumberMargin();
    void boundsChanged();
    void applyNoFocusSelectionColor();
    void drawViewBackground(QPainter& painter, const QRect& rect);
    void drawBackgroundForCurrentQuerySelection(QPainter& painter, const QRect& rect);
    // The character ranges of the text laid out in `rect` of the viewport.
    [[nodiscard]] VTRange characterRangeForRect(const QRect& rect) const;
    // The rectangles `range` covers in `rect` of the viewport, line by line.
    [[nodiscard]] QList<QRectF> rectsForCharacterRange(VTRange range, const QRect& rect) const;
    [[nodiscard]] qsizetype characterIndexForPoint(QPoint point) const;
    // The first file a drop carries, when it carries files; empty for any other drop.
    [[nodiscard]] QString droppedFilePath(const QMimeData* data) const;
    // Accepts or refuses a drag that carries files; false for any other drag.
    bool handleFileDrag(QDragMoveEvent* event) const;
    bool loadDroppedFile(const QString& path);
    void formatFinished(const QString& source, const QString& formatted, const VTError* error);
    [[nodiscard]] bool autoIndentEnabled() const;
    [[nodiscard]] bool closingPairsEnabled() const;
    [[nodiscard]] qsizetype findMatchingBracket(QChar bracket, qsizetype bracketPosition, bool searchRight);
    void flashOrBeep(qsizetype index);
    void changeCase(bool upper);
    // Up and Down: the next or previous completion while the list is open, else a line.
    void moveLine(QKeyEvent* event, bool up);
    // Backspace and Delete: the character before or after the caret; an open list closes
    // and takes its partial completion with it first.
    void deleteCharacter(QKeyEvent* event, bool backward);
    void clearFindIndicator();
    void updateExtraSelections();
    void completionsWindowWillClose();
    // Closes the list without telling this view about it.
    void detachAndCloseCompletionsWindow();

    VTTextStorage* m_textStorage = nullptr;
    VTTextViewLayoutManager* m_customLayoutManager = nullptr;
    VTTextViewCompletionDelegate* m_completionDelegate = nullptr;
    VTTextViewPreferencesDelegate* m_preferencesDelegate = nullptr;
    QPointer<VTSyntaxHighlighter> m_syntaxHighlighter;
    VTRange m_lastEditedRange = VTRange(0, 0);
    VTRange m_selectedQueryRange = VTRange(0, 0);

    VTLineNumberRuler* m_lineNumberView = nullptr;
    bool m_lineNumbersShown = false;
    QAction* m_formatMenuItem = nullptr;
    QAction* m_debugMenuItem = nullptr;
    QMenu* m_debugMenu = nullptr;
    QAction* m_syntaxHighlightDebugItem = nullptr;
    VTQueryFormatter* m_queryFormatter = nullptr;

    bool m_isUpdatingAutoComplete = false;
    QPointer<VTTextViewCompletionsWindow> m_completionsWindow;
    QString m_partialWordBeforeCompletionWindow;
    qsizetype m_insertPartialWordLocation = 0;
    VTRange m_selectedRangeBeforeCompletionWindow;
    VTRange m_partialWordCompletionRange = VTRange(VTNotFound, VTNotFound);
    // The undo steps there were right after the preview went in; its removal joins that
    // step when nothing came after it, so that a preview leaves no visible undo step.
    int m_undoStepsAfterPreview = -1;
    QTimer* m_completionTimer = nullptr;
    // The number of the latest request for entries gathered off the GUI thread.
    quint64 m_completionRequest = 0;
    QList<QVariantMap> m_debugHistory;
    bool m_applicationIsTerminating = false;
    bool m_applyingPalette = false;

    VTRange m_lastFindIndicatorRange = VTRange(VTNotFound, 0);
    VTRange m_findIndicatorRange = VTRange(VTNotFound, 0);
    QList<TemporaryBackground> m_temporaryBackgrounds;
    QTimer* m_findIndicatorTimer = nullptr;

    QPointer<VTGoToLineWindowController> m_goToLineWindowController;
    QPointer<VTSelectTextRangeWindowController> m_selectTextRangeWindowController;
};
