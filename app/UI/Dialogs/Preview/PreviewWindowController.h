#pragma once

#include "HighligherDelegate.h"
#include "SheetController.h"
#include "VTTextView.h"

#include <QColor>
#include <QPointer>
#include <QStringList>

#include <memory>

class QTextDocument;
class SQLiteChange;
class SQLiteDocument;
class VTTextViewCompletionDelegateHelper;

// The preview of one schema change: its SQL before (left, read-only) and after (right,
// editable) in two SQL editors that never wrap lines, with what the change deletes on
// a red background on the left and what it inserts on a green one on the right. The
// marks follow every edit of the right text. When the sheet opens, both editors scroll
// to the first change, so that a long line shows its change without scrolling by hand.
// Accepting ends with 1; the caller then takes getCode() as the change's new SQL.
class PreviewWindowController : public SheetController, public HighligherDelegate
{
    Q_OBJECT
public:
    explicit PreviewWindowController(QWidget* parent = nullptr);
    ~PreviewWindowController() override;

    // Red and green at half opacity.
    [[nodiscard]] static const QColor& deletionColor();
    [[nodiscard]] static const QColor& insertionColor();

    [[nodiscard]] const std::shared_ptr<SQLiteChange>& change() const { return m_change; }
    void setChange(const std::shared_ptr<SQLiteChange>& change);
    // The source of keywords and names; may stay unset.
    [[nodiscard]] SQLiteDocument* sqlDocument() const;
    void setSqlDocument(SQLiteDocument* document);

    // The right editor's whole text.
    [[nodiscard]] QString getCode() const;
    void onAccept();
    void onCancel();

    [[nodiscard]] QStringList tableNames() const;
    [[nodiscard]] QStringList columnNames() const;

    // Marks the differences again after a pass of the right editor's highlighter.
    void highlighterFinishedHighlighting(VTSyntaxHighlighter* highlighter, VTRange range) override;

    [[nodiscard]] VTTextView* leftTextView() const { return m_leftTextView; }
    [[nodiscard]] VTTextView* rightTextView() const { return m_rightTextView; }

protected:
    void buildWindow() override;
    void windowDidLoad() override;
    void showEvent(QShowEvent* event) override;

private:
    static void clearMarks(QTextDocument* document);
    void markDifferences();
    // Once, when the editors have their sizes and the first change is known.
    void revealFirstChange();
    static void reveal(VTTextView* editor, qsizetype from, qsizetype to);

    QPointer<VTTextView> m_leftTextView;
    QPointer<VTTextView> m_rightTextView;
    std::unique_ptr<VTTextViewCompletionDelegateHelper> m_names;
    QPointer<SQLiteDocument> m_sqlDocument;
    std::shared_ptr<SQLiteChange> m_change;
    // The right text the marks were made for.
    QString m_markedRightText;
    // Where the first change starts and ends on each side (-1 before any marking); a
    // side that only the other side's change touches gets an empty range at its place.
    qsizetype m_firstLeftChange = -1;
    qsizetype m_firstLeftChangeEnd = -1;
    qsizetype m_firstRightChange = -1;
    qsizetype m_firstRightChangeEnd = -1;
    bool m_firstChangeRevealed = false;
};
