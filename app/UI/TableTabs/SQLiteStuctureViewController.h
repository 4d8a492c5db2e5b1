#pragma once

#include "SQLiteTableTabViewController.h"

#include <QPointer>
#include <QString>

#include <memory>

class QToolButton;
class SQLiteTable;
class VTTextView;

// The Structure tab: the statements that would make the table or view selected in the
// tree, with its indexes and triggers, or those of every table and view when nothing is
// selected. The text is generated from the schema models each time, never read from the
// file, with CR LF line breaks. Typing into the view is allowed but nothing typed is
// read back: the copy command copies a freshly generated text. Main thread only (the
// highlighter needs it).
class SQLiteStuctureViewController : public SQLiteTableTabViewController
{
    Q_OBJECT
public:
    explicit SQLiteStuctureViewController(QObject* parent = nullptr);
    ~SQLiteStuctureViewController() override;

    // Wires the editor to the document's names, then applies the preferences.
    void setDocument(SQLiteDocument* document) override;

    // Shows the current text; an unchanged text is not set again, so the scroll position
    // and the selection stay. While the tab is out of sight the work waits until it
    // comes into sight: the text of every table of a large schema is long to make and to
    // colour, and the tree asks for it at every change of its selection.
    virtual void reloadData();
    // A rebuilt table shows its new statements.
    void tableStructureUpdated() override { reloadData(); }
    // The text for table(), or for all of the document's tables and views without one.
    [[nodiscard]] QString generateStructure() const;
    // One table's or view's statements, then each index and each trigger after a blank
    // line, each trimmed of line breaks at both ends.
    [[nodiscard]] static QString structureForTable(const SQLiteTable& table);
    // Line numbers and colouring as the preferences ask, then the theme and the words.
    void applicationPreferencesChanged();
    // Puts a freshly generated text on the clipboard as plain text.
    void onCopyToKeyboard();

    [[nodiscard]] VTTextView* structureTextView() const;
    [[nodiscard]] QToolButton* copyButton() const;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshHighlighting();

    // The document's names, which the highlighter colours.
    struct Names;

    QPointer<VTTextView> m_structureTextView;
    QPointer<QToolButton> m_copyButton;
    std::unique_ptr<Names> m_names;
    bool m_observesPreferences = false;
    // A reload or a new colouring asked for while the tab was out of sight.
    bool m_textStale = false;
    bool m_coloursStale = false;
};
