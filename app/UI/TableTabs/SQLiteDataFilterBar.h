#pragma once

#include "FilterDetails.h"
#include "FilterRowsEditor.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QSplitter>
#include <QStringList>
#include <QToolButton>
#include <QVariantAnimation>

#include <memory>
#include <utility>

class FilterRowTemplate;
class SQLiteDataViewController;

// The Data tab's filter: a bar of conditions (column, operator, value, joined by Any or
// All) above the grid. Applying turns the conditions into a WHERE clause whose values
// are bound as named parameters (:cl0, :cl1, ...), and every later read of the table
// uses it until it is cleared. Each table keeps its own filter (FilterDetails) for as
// long as the tab lives: the editor's conditions, the applied clause and whether the bar
// is shown. Hiding the bar clears the applied filter; the conditions stay.
//
// The column names go into the clause quoted by the table model, the operators come
// from the fixed table below and the typed texts are only ever bound: nothing the user
// types becomes SQL text. Main thread only.
class SQLiteDataFilterBar : public QObject
{
    Q_OBJECT
public:
    // The bar grows with its rows up to this many, then scrolls.
    static constexpr int MaximumShownRows = 10;
    static constexpr int MaximumDividerPosition = 300;
    static constexpr int ValueWidth = 300;
    static constexpr int AnimationMilliseconds = 150;
    // After the unfiltered read, the kept selection scrolls into view this much later.
    static constexpr int ScrollToSelectionDelay = 300;

    explicit SQLiteDataFilterBar(SQLiteDataViewController* tab);
    ~SQLiteDataFilterBar() override;

    // Builds the split view (the bar above `dataView`) and the Filter, Apply and Clear controls.
    QSplitter* loadSplitView(QWidget* dataView, QWidget* parent);
    QWidget* loadControls(QWidget* parent);

    [[nodiscard]] FilterRowsEditor* filterPredicateEditor() const { return m_filterPredicateEditor; }
    [[nodiscard]] QSplitter* dataSplitView() const { return m_dataSplitView; }
    [[nodiscard]] QWidget* filterView() const;
    [[nodiscard]] QWidget* dataView() const { return m_dataView; }
    [[nodiscard]] QToolButton* filterSegmentedControl() const { return m_filterSegmentedControl; }
    [[nodiscard]] QToolButton* applySegmentedControl() const { return m_applySegmentedControl; }
    [[nodiscard]] QToolButton* clearSegmentedControl() const { return m_clearSegmentedControl; }

    // Made on first use; a null name is a programming error.
    FilterDetails& filterDetailsForTableNamed(const QString& tableName);
    [[nodiscard]] const QHash<QString, FilterDetails>& tableFiltersDetails() const { return m_tableFiltersDetails; }
    void forgetAllTables() { m_tableFiltersDetails.clear(); }
    // Puts the editor's conditions away for `tableName` (before another table is shown).
    void saveConditions(const QString& tableName);

    void initializeFiltering();
    void onFilter();
    void onApplyFilter();
    void updateFiltering();
    void onClearFilter();
    void expandFilterView(bool animated);
    void collapseFilterView(bool animated);
    void ruleEditorRowsDidChange();
    // The bar's and the grid's frames in the split view.
    [[nodiscard]] std::pair<QRect, QRect> calculateFilterFrame() const;

    // Thirteen "%[column]@ %[operator]@ %@" entries a column, titling contains as "like".
    [[nodiscard]] static QMap<QString, QString> formattingDictionary(const QStringList& columnNames);
    // The compound row (Any, All) and one template for all columns.
    [[nodiscard]] static QList<std::shared_ptr<FilterRowTemplate>> rowTemplates(const QStringList& columnNames);

private:
    void setFrames(bool animated);
    void updateDividerLimits();
    void clearFilter();

    SQLiteDataViewController* m_tab = nullptr;
    QHash<QString, FilterDetails> m_tableFiltersDetails;
    QPointer<FilterRowsEditor> m_filterPredicateEditor;
    QPointer<QSplitter> m_dataSplitView;
    QPointer<QScrollArea> m_filterView;
    QPointer<QWidget> m_dataView;
    QPointer<QToolButton> m_filterSegmentedControl;
    QPointer<QToolButton> m_applySegmentedControl;
    QPointer<QToolButton> m_clearSegmentedControl;
    QPointer<QVariantAnimation> m_animation;
    int m_previousPredicateRowCount = 0;
};
