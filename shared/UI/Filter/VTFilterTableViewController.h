#pragma once

#include "VTFilterPredicateEditorReturnKeyDelegate.h"
#include "VTFilterTableViewLogic.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class FilterRowTemplate;
class QPushButton;
class QWidget;
class VTFilterPredicateEditor;
class VTFilterTableViewControllerDelegate;

// The filter bar of a result grid: an editor of rows "column, operator, value" (with an
// extra column "Any Column" that looks in every column) and the Apply, Clear and Done
// buttons. The bar turns its rows into the filter logic's conditions; the host asks it
// row by row whether a row passes.
//
// A host: sets itself as delegate, calls initializeWithColumnNames with one type code a
// column (as VTFilterTableViewLogic reads them), puts view() above its grid at
// requiredHeight (again on filterTableViewControllerNumberOfRowsChanged), calls activate,
// and keeps the rows doesRowMatchFilter accepts when told to apply. Main thread only.
class VTFilterTableViewController : public QObject, public VTFilterPredicateEditorReturnKeyDelegate
{
    Q_OBJECT
public:
    // Room under the editor's rows for the buttons.
    static constexpr int ButtonStripHeight = 30;
    static inline const QString ApplyTitle = QStringLiteral("Apply");
    static inline const QString ClearTitle = QStringLiteral("Clear");
    static inline const QString DoneTitle = QStringLiteral("Done");

    explicit VTFilterTableViewController(QObject* parent = nullptr);
    ~VTFilterTableViewController() override;

    // Not owned; the owner clears it before it goes away.
    [[nodiscard]] VTFilterTableViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(VTFilterTableViewControllerDelegate* delegate) { m_delegate = delegate; }

    // The bar's view, made on first use.
    QWidget* view();
    [[nodiscard]] VTFilterPredicateEditor* predicateEditor();
    [[nodiscard]] QPushButton* applyButton();
    [[nodiscard]] QPushButton* clearButton();
    [[nodiscard]] QPushButton* doneButton();

    [[nodiscard]] const QStringList& columnNames() const { return m_columnNames; }
    [[nodiscard]] const QList<int>& columnTypes() const { return m_columnTypes; }
    [[nodiscard]] const VTFilterTableViewLogic& filterLogic() const { return m_filterLogic; }
    [[nodiscard]] bool validFilter() const { return m_validFilter; }

    // Builds the editor's templates for these columns and leaves one fresh row.
    void initializeWithColumnNames(const QStringList& columnNames, const QList<int>& columnTypes);
    // The templates for these columns: the compound row (All only), "Any Column", then one
    // per column whose type code has one.
    [[nodiscard]] static QList<std::shared_ptr<FilterRowTemplate>> rowTemplates(const QStringList& columnNames,
                                                                               const QList<int>& columnTypes);

    void onApply();
    void onClear();
    void onDone();
    void predicateEditorHadReturnKeyPressed(VTFilterPredicateEditor* editor) override;
    void textViewReturnKey();
    void ruleEditorRowsDidChange();

    // Yes for every row until a filter was applied.
    [[nodiscard]] bool doesRowMatchFilter(const QVariantList& row);
    [[nodiscard]] int requiredHeight();
    // The caret goes into the first value field.
    void activate();
    // Whether the bar is out of sight: hidden, not placed, or placed in a hidden view.
    [[nodiscard]] bool isHidden() const;
    // Whether the compound row says "Any".
    [[nodiscard]] bool filterAny();

private:
    VTFilterTableViewControllerDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_view;
    QPointer<VTFilterPredicateEditor> m_predicateEditor;
    QPointer<QPushButton> m_applyButton;
    QPointer<QPushButton> m_clearButton;
    QPointer<QPushButton> m_doneButton;
    QStringList m_columnNames;
    QList<int> m_columnTypes;
    VTFilterTableViewLogic m_filterLogic;
    bool m_validFilter = false;
};
