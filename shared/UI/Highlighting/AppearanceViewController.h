#pragma once

#include "CoderTheme.h"
#include "NSTableViewWithSingleClickDelegate.h"
#include "VTRange.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AppearanceViewControllerDelegate;
class NSTableViewWithSingleClick;
class QAbstractButton;
class QAbstractItemView;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class QTableView;
class VTColorWell;

// The appearance page of the preferences window: the list of colour themes and the
// colours and font of the selected one. Themes are edited in memory; nothing reaches
// the theme files until the host applies the changes (or restores the defaults).
//
// The host creates the pane, sets the window for its alerts and its delegate, puts it on
// its page and calls `initialize`; later `applyChanges` (OK) or `applyDefaults` (reset
// of all settings), and `closePanels` when its window closes.
class AppearanceViewController : public QWidget, public NSTableViewWithSingleClickDelegate
{
    Q_OBJECT
public:
    // Rows of the colour table, in order.
    enum ColorRow : qsizetype {
        PlainTextRow,
        CommentsRow,
        FunctionsRow,
        KeywordsRow,
        SchemaRow,
        TablesRow,
        ColumnsRow,
        StringsRow,
        NumbersRow,
        VariablesRow,
        ColorRowCount
    };
    // Segments of the add / remove / duplicate control.
    enum Segment { AddSegment, RemoveSegment, DuplicateSegment };

    explicit AppearanceViewController(QWidget* parent = nullptr);
    ~AppearanceViewController() override;

    // Reloads the themes from disk, sorted by name, forgets the removals not yet applied
    // and selects the theme in force.
    void initialize();
    // Saves every theme of the list, deletes the files of the removed ones, reloads, and
    // makes the selected theme the one in force.
    void applyChanges();
    // Brings back the themes that come with the application, in folder order, and
    // selects "Default" (else the first).
    void applyDefaults();
    // Detaches and closes the shared colour panel and closes the font panel.
    void closePanels();

    void updateUI();
    // Shows `font` in the font field and makes it the selected theme's font.
    void updateFontDisplay(const QFont& font);
    void updateFontSize(const QFont& font);
    // Black for a row outside the colour rows.
    [[nodiscard]] static QColor colorForRow(qsizetype row, const CoderTheme::Pointer& theme);
    [[nodiscard]] static QString labelForRow(qsizetype row);
    // From the shared colour panel while a colour row is open in it.
    void updateColor(const QColor& color);
    // `base` followed by " 1", " 2", ...: the first that no theme of the list has as its
    // name, ignoring letter case.
    [[nodiscard]] QString nameForNewTheme(const QString& base) const;

    // Actions of the pane's controls.
    void onSelectFont();
    void onSwapBackgroundAndSelection();
    void onBackgroundColorChanged(VTColorWell* well);
    void onSelectionColorChanged(VTColorWell* well);
    void onSegmentedControl(int segment);
    // From the font manager.
    void changeFont();

    // Data source of the two tables.
    [[nodiscard]] int numberOfRowsInTableView(const QAbstractItemView* tableView) const;
    [[nodiscard]] double heightOfRow(const QAbstractItemView* tableView) const;
    [[nodiscard]] QVariant objectValue(const QAbstractItemView* tableView, int column, int row, int role) const;
    bool setObjectValue(const QAbstractItemView* tableView, const QVariant& value, int column, int row);
    void tableViewSelectionDidChange(const QAbstractItemView* tableView);
    // A click on the colour column opens the colour panel on that row's colour.
    void tableView(NSTableViewWithSingleClick* tableView, qsizetype didClickedRow, int tableColumn) override;
    // "colorName" and "color", the identifiers of the colour table's columns.
    [[nodiscard]] static QString detailColumnIdentifier(int column);

    [[nodiscard]] const QList<CoderTheme::Pointer>& themes() const { return m_themes; }
    void setThemes(const QList<CoderTheme::Pointer>& themes) { m_themes = themes; }
    [[nodiscard]] const QList<CoderTheme::Pointer>& themesToDelete() const { return m_themesToDelete; }
    [[nodiscard]] CoderTheme::Pointer selectedTheme() const;
    [[nodiscard]] int selectedThemeRow() const;
    void selectThemeRow(int row);

    // The window the alerts appear on; not owned. Without one, the pane's own window.
    [[nodiscard]] QWidget* windowForSheet() const;
    void setWindowForSheet(QWidget* window) { m_windowForSheet = window; }
    // Not owned; the host clears it before it goes away.
    [[nodiscard]] AppearanceViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(AppearanceViewControllerDelegate* delegate) { m_delegate = delegate; }

    [[nodiscard]] qsizetype currentEditingColorRow() const { return m_currentEditingColorRow; }
    [[nodiscard]] double themeFontHeight() const { return m_themeFontHeight; }
    [[nodiscard]] double themeRowHeight() const { return m_themeRowHeight; }

    [[nodiscard]] QTableView* themeTable() const { return m_themeTable; }
    [[nodiscard]] NSTableViewWithSingleClick* themeDetailsTable() const { return m_themeDetailsTable; }
    [[nodiscard]] QLineEdit* themeFontTextField() const { return m_themeFontTextField; }
    [[nodiscard]] QPushButton* themeFontSelectionButton() const { return m_themeFontSelectionButton; }
    [[nodiscard]] VTColorWell* backgroundColorWell() const { return m_backgroundColorWell; }
    [[nodiscard]] VTColorWell* selectionColorWell() const { return m_selectionColorWell; }
    [[nodiscard]] QPushButton* swapButton() const { return m_swapButton; }
    // The add, remove and duplicate buttons, with their segment numbers as ids.
    [[nodiscard]] QButtonGroup* segmentedControl() const { return m_segmentedControl; }

protected:
    void loadView();

private:
    class TableSource;

    static void sortThemes(QList<CoderTheme::Pointer>& themes);
    static void setColorForRow(qsizetype row, const CoderTheme::Pointer& theme, const QColor& color);
    [[nodiscard]] QFont previewFont(const CoderTheme::Pointer& theme) const;
    void detachColorPanel();
    void reloadThemeTable();
    void reloadDetailTable();
    void selectFirstThemeNamed(const QString& name);

    QList<CoderTheme::Pointer> m_themes;
    QList<CoderTheme::Pointer> m_themesToDelete;
    qsizetype m_currentEditingColorRow;
    double m_themeFontHeight = 0;
    double m_themeRowHeight = 0;
    QPointer<QWidget> m_windowForSheet;
    AppearanceViewControllerDelegate* m_delegate = nullptr;

    QTableView* m_themeTable = nullptr;
    NSTableViewWithSingleClick* m_themeDetailsTable = nullptr;
    TableSource* m_themeSource = nullptr;
    TableSource* m_detailSource = nullptr;
    QLineEdit* m_themeFontTextField = nullptr;
    QPushButton* m_themeFontSelectionButton = nullptr;
    VTColorWell* m_backgroundColorWell = nullptr;
    VTColorWell* m_selectionColorWell = nullptr;
    QPushButton* m_swapButton = nullptr;
    QButtonGroup* m_segmentedControl = nullptr;
};
