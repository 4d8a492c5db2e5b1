#pragma once

#include "FilterRowTemplate.h"
#include "FilterRowsPredicate.h"

#include <QMap>
#include <QPair>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

// An editor of filter rows: each row picks a column, an operator and a value; a first,
// compound row says whether All or Any of the rows below must hold. Rows are added and
// removed with the + and − buttons at their ends. What a row offers comes from the row
// templates (FilterRowTemplate); their column menus are merged into one menu (a title
// offered by two templates is the first one's), and picking a column of another
// template rebuilds the row from that template.
//
// A formatting dictionary can give the menus other titles: a key
// "%[column]@ %[operator]@ %@" maps to "%1$[column title]@ %2$[operator title]@ %3$@".
//
// The compound row stays while the editor has any row: removing the last condition
// leaves it alone (the filter then has no condition); removing the compound row removes
// every row. Main thread only.
class FilterRowsEditor : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DefaultRowHeight = 25;
    static inline const QString CompoundLabel = QStringLiteral("of the following are true");

    explicit FilterRowsEditor(QWidget* parent = nullptr);
    ~FilterRowsEditor() override;

    // Replacing the templates removes every row.
    void setRowTemplates(const QList<std::shared_ptr<FilterRowTemplate>>& templates);
    [[nodiscard]] const QList<std::shared_ptr<FilterRowTemplate>>& rowTemplates() const { return m_templates; }
    void setFormattingDictionary(const QMap<QString, QString>& dictionary);
    [[nodiscard]] const QMap<QString, QString>& formattingDictionary() const { return m_formattingDictionary; }
    [[nodiscard]] int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);

    [[nodiscard]] int numberOfRows() const { return int(m_rows.size()); }
    [[nodiscard]] bool isCompoundRow(int row) const;
    // The rows below the compound row.
    [[nodiscard]] int numberOfConditionRows() const;
    // Appends a condition with the first column of the merged menu, putting the compound
    // row first when the editor is empty and has a compound template.
    void addRow();
    // A new condition right below `row` (as its + button does).
    void insertRowAfter(int row);
    void removeRow(int row);
    void removeAllRows();

    // What a row shows: the column's and the operator's titles and the value's text; for
    // the compound row its title ("All", "Any") and the label.
    [[nodiscard]] QStringList displayValues(int row) const;
    [[nodiscard]] std::shared_ptr<FilterRowTemplate> templateOfRow(int row) const;
    [[nodiscard]] QString keyPathOfRow(int row) const;
    [[nodiscard]] FilterRowTemplate::Operator operatorOfRow(int row) const;

    // The merged column menu; a separator shows as an empty title.
    [[nodiscard]] QStringList columnMenuTitles() const;
    [[nodiscard]] QStringList operatorMenuTitles(int row) const;
    // What the user does with the menus and the value field. No when the title is not offered.
    bool selectColumn(int row, const QString& title);
    bool selectOperator(int row, const QString& title);
    bool selectCompound(const QString& title);
    [[nodiscard]] QString valueText(int row) const;
    void setValueText(int row, const QString& text);

    [[nodiscard]] QComboBox* columnPopup(int row) const;
    [[nodiscard]] QComboBox* operatorPopup(int row) const;
    [[nodiscard]] QWidget* valueView(int row) const;
    [[nodiscard]] QToolButton* addButton(int row) const;
    [[nodiscard]] QToolButton* removeButton(int row) const;

    // The rows as a value; setting it replaces every row (conditions on columns no
    // template offers are dropped).
    [[nodiscard]] FilterRowsPredicate objectValue() const;
    void setObjectValue(const FilterRowsPredicate& predicate);

    // The value views of every row take their templates' widths again.
    void applyValueWidths();

    QSize sizeHint() const override;

signals:
    // Rows were added or removed.
    void rowsDidChange();
    // Return was pressed in a value field.
    void returnKeyPressed();

protected:
    // Row `row` was rebuilt from another template; `oldValueView` (of `oldTemplate`) is
    // still alive and goes away after this call.
    virtual void rowTemplateReplaced(int row, QWidget* oldValueView, const FilterRowTemplate& oldTemplate);
    virtual void valueFieldReturnPressed();

private:
    struct Row;
    struct ColumnEntry
    {
        QString title;
        std::shared_ptr<FilterRowTemplate> rowTemplate;
        QString keyPath;
        bool separator = false;
    };

    void rebuildColumnEntries();
    [[nodiscard]] std::shared_ptr<FilterRowTemplate> compoundTemplate() const;
    [[nodiscard]] int firstColumnEntry() const;
    [[nodiscard]] QString columnTitle(const QString& keyPath, const FilterRowTemplate& rowTemplate) const;
    [[nodiscard]] QString operatorTitle(const QString& keyPath, FilterRowTemplate::Operator op) const;
    void insertCompoundRow(FilterRowTemplate::CompoundType type);
    void insertConditionRow(int at, const std::shared_ptr<FilterRowTemplate>& rowTemplate, const QString& keyPath,
                            FilterRowTemplate::Operator op);
    QWidget* makeValueView(const FilterRowTemplate& rowTemplate, QWidget* parent);
    void sizeValueView(QWidget* view, const FilterRowTemplate& rowTemplate) const;
    void fillColumnPopup(Row& row);
    void fillOperatorPopup(Row& row);
    void columnChosen(QWidget* rowWidget, int comboIndex);
    void operatorChosen(QWidget* rowWidget, int comboIndex);
    [[nodiscard]] int rowOfWidget(const QWidget* rowWidget) const;
    void updateButtons();
    void rowCountChanged();

    QList<std::shared_ptr<FilterRowTemplate>> m_templates;
    QMap<QString, QString> m_formattingDictionary;
    // (column, operator) → (column title, operator title), from the dictionary.
    QMap<QPair<QString, QString>, QPair<QString, QString>> m_formats;
    QList<ColumnEntry> m_columnEntries;
    int m_rowHeight = DefaultRowHeight;
    std::vector<std::unique_ptr<Row>> m_rows;
    QVBoxLayout* m_layout = nullptr;
};
