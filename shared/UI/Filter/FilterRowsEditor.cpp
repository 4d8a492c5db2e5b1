/*
 * Shows a filter as a column of rows, with a combination row on top when a compound template
 * offers one, and converts it to and from a FilterRowsPredicate. The templates and the formatting
 * dictionary are merged into m_columnEntries, the column menu that the condition rows share. The
 * popups carry entry indexes or enumerator numbers as item data, and their handlers write the
 * choice back into the Row. m_rows and the layout hold the rows in the same order, so one index
 * serves both. Set the templates before adding rows, because setting them removes the existing
 * ones.
 */
#include "FilterRowsEditor.h"

#include "VTAssert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

// The state and widgets of one row. The controls are children of `widget` and go with it, so the
// pointers here own nothing. A compound row leaves second, value and remove null, and a condition
// row leaves label null.
struct FilterRowsEditor::Row
{
    bool compound = false;
    std::shared_ptr<FilterRowTemplate> rowTemplate;
    QString keyPath;
    FilterRowTemplate::Operator op = FilterRowTemplate::Operator::EqualTo;
    FilterRowTemplate::CompoundType compoundType = FilterRowTemplate::CompoundType::And;
    QWidget* widget = nullptr;
    QHBoxLayout* layout = nullptr;
    QComboBox* first = nullptr;  // the column, or the combination
    QComboBox* second = nullptr; // the operator
    QLabel* label = nullptr;     // the compound row's label
    QWidget* value = nullptr;
    QToolButton* remove = nullptr;
    QToolButton* add = nullptr;
};

namespace {

constexpr int MinimumValueWidth = 80;
const char* const DateFormat = "yyyy-MM-dd HH:mm:ss";

} // namespace

FilterRowsEditor::FilterRowsEditor(QWidget* parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch stays behind the rows and takes the spare height. Rows are inserted in front of
    // it, which keeps a row's layout index equal to its index in m_rows.
    m_layout->addStretch(1);
}

FilterRowsEditor::~FilterRowsEditor() = default;

void FilterRowsEditor::setRowTemplates(const QList<std::shared_ptr<FilterRowTemplate>>& templates)
{
    // Rows point to their templates and their popups index the column entries, so they go before
    // either is replaced.
    removeAllRows();
    m_templates = templates;
    rebuildColumnEntries();
}

// A key such as "%[name]@ %[contains]@ %@" with the value "%1$[Title]@ %2$[has]@ %3$@" maps the
// pair (name, contains) to the pair (Title, has). An entry where either side does not fit its
// pattern adds no format, and the English titles stay in use.
void FilterRowsEditor::setFormattingDictionary(const QMap<QString, QString>& dictionary)
{
    // Operator titles hold no bracket; column names may.
    static const QRegularExpression keyPattern(QStringLiteral("\\A%\\[(.*)\\]@ %\\[([^\\]]*)\\]@ %@\\z"),
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression valuePattern(
        QStringLiteral("\\A%1\\$\\[(.*)\\]@ %2\\$\\[([^\\]]*)\\]@ %3\\$@\\z"),
        QRegularExpression::DotMatchesEverythingOption);
    m_formattingDictionary = dictionary;
    m_formats.clear();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const QRegularExpressionMatch key = keyPattern.match(it.key());
        const QRegularExpressionMatch value = valuePattern.match(it.value());
        if (key.hasMatch() && value.hasMatch())
            m_formats.insert({key.captured(1), key.captured(2)}, {value.captured(1), value.captured(2)});
    }
    // Column titles come from the formats, so the entries are rebuilt before the popups are filled
    // from them again.
    rebuildColumnEntries();
    for (const std::unique_ptr<Row>& row : m_rows) {
        if (!row->compound) {
            fillColumnPopup(*row);
            fillOperatorPopup(*row);
        }
    }
}

void FilterRowsEditor::setRowHeight(int height)
{
    m_rowHeight = height;
    for (const std::unique_ptr<Row>& row : m_rows)
        row->widget->setFixedHeight(height);
    updateGeometry();
}

QSize FilterRowsEditor::sizeHint() const
{
    // The height is exactly that of the rows, so four rows of height 25 ask for 100 and an empty
    // editor for 0; the width is the layout's.
    return {QWidget::sizeHint().width(), m_rowHeight * numberOfRows()};
}

bool FilterRowsEditor::isCompoundRow(int row) const
{
    return row >= 0 && row < numberOfRows() && m_rows.at(size_t(row))->compound;
}

int FilterRowsEditor::numberOfConditionRows() const
{
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const std::unique_ptr<Row>& row) { return !row->compound; }));
}

// A compound template without types is passed over, so callers may take constFirst of the result's
// types once they have checked it for null.
std::shared_ptr<FilterRowTemplate> FilterRowsEditor::compoundTemplate() const
{
    for (const std::shared_ptr<FilterRowTemplate>& each : m_templates) {
        if (each->isCompound() && !each->compoundTypes().isEmpty())
            return each;
    }
    return nullptr;
}

// Formats are stored per column and operator, so the operators are tried in the template's order
// and the first one with a format supplies the column title. Without one the key path itself is
// shown.
QString FilterRowsEditor::columnTitle(const QString& keyPath, const FilterRowTemplate& rowTemplate) const
{
    for (const FilterRowTemplate::Operator op : rowTemplate.operators()) {
        const auto found = m_formats.constFind({keyPath, FilterRowTemplate::operatorTitle(op)});
        if (found != m_formats.constEnd())
            return found->first;
    }
    return keyPath;
}

QString FilterRowsEditor::operatorTitle(const QString& keyPath, FilterRowTemplate::Operator op) const
{
    const QString title = FilterRowTemplate::operatorTitle(op);
    const auto found = m_formats.constFind({keyPath, title});
    return found != m_formats.constEnd() ? found->second : title;
}

void FilterRowsEditor::rebuildColumnEntries()
{
    m_columnEntries.clear();
    QStringList titles;
    for (const std::shared_ptr<FilterRowTemplate>& each : m_templates) {
        if (each->isCompound())
            continue;
        for (const FilterRowTemplate::MenuItem& item : each->columnMenuItems()) {
            if (item.separator) {
                // A menu neither starts with a line nor shows two in a row.
                if (!m_columnEntries.isEmpty() && !m_columnEntries.constLast().separator)
                    m_columnEntries.append({QString(), nullptr, QString(), true});
                continue;
            }
            const QString title = columnTitle(item.keyPath, *each);
            // The first template to offer a title keeps it, so that each title in the menu stands
            // for one column. A later column with the same title gets no entry of its own.
            if (titles.contains(title))
                continue;
            titles.append(title);
            m_columnEntries.append({title, each, item.keyPath, false});
        }
    }
    // A line can end up last when the columns after it were all dropped as duplicates, or when
    // none followed it.
    while (!m_columnEntries.isEmpty() && m_columnEntries.constLast().separator)
        m_columnEntries.removeLast();
}

// Returns -1 when there is no column to pick, which also makes insertRowAfter do nothing and
// disables the add buttons.
int FilterRowsEditor::firstColumnEntry() const
{
    for (int i = 0; i < m_columnEntries.size(); ++i) {
        if (!m_columnEntries.at(i).separator)
            return i;
    }
    return -1;
}

QStringList FilterRowsEditor::columnMenuTitles() const
{
    QStringList titles;
    for (const ColumnEntry& entry : m_columnEntries)
        titles.append(entry.title);
    return titles;
}

void FilterRowsEditor::addRow()
{
    insertRowAfter(numberOfRows() - 1);
}

void FilterRowsEditor::insertRowAfter(int row)
{
    const int first = firstColumnEntry();
    if (first < 0)
        return;
    // The first condition brings the compound row with it. Adding to an empty editor starts with
    // row = -1; the compound row makes the count 1, row becomes 0 and the condition goes to index
    // 1. Without a compound template it goes to index 0.
    if (m_rows.empty()) {
        if (const std::shared_ptr<FilterRowTemplate> compound = compoundTemplate())
            insertCompoundRow(compound->compoundTypes().constFirst());
        row = numberOfRows() - 1;
    }
    const ColumnEntry& entry = m_columnEntries.at(first);
    const int at = std::clamp(row + 1, 0, numberOfRows());
    // value(0) gives a default operator for a template with an empty operator list, where at(0)
    // would assert.
    insertConditionRow(at, entry.rowTemplate, entry.keyPath, entry.rowTemplate->operators().value(0));
    rowCountChanged();
}

void FilterRowsEditor::removeRow(int row)
{
    if (row < 0 || row >= numberOfRows())
        return;
    // The compound row heads the whole filter, so removing it clears the conditions too. Removing
    // the last condition, in contrast, leaves the compound row standing.
    if (m_rows.at(size_t(row))->compound) {
        removeAllRows();
        return;
    }
    std::unique_ptr<Row> removed = std::move(m_rows.at(size_t(row)));
    m_rows.erase(m_rows.begin() + row);
    // The call can come from the remove button inside this widget, so deletion waits for the event
    // loop; deleting at once would destroy the button during its own click. Hiding it and taking
    // it out of the layout make the row vanish right away.
    removed->widget->deleteLater();
    removed->widget->hide();
    m_layout->removeWidget(removed->widget);
    rowCountChanged();
}

void FilterRowsEditor::removeAllRows()
{
    // Clearing an empty editor emits no rowsDidChange.
    if (m_rows.empty())
        return;
    for (const std::unique_ptr<Row>& row : m_rows) {
        m_layout->removeWidget(row->widget);
        row->widget->hide();
        row->widget->deleteLater();
    }
    m_rows.clear();
    rowCountChanged();
}

// Ends each change in the number of rows. The signal comes last, so that listeners find the
// buttons, the geometry request and m_rows already up to date.
void FilterRowsEditor::rowCountChanged()
{
    updateButtons();
    updateGeometry();
    emit rowsDidChange();
}

void FilterRowsEditor::updateButtons()
{
    for (const std::unique_ptr<Row>& row : m_rows) {
        if (row->add)
            row->add->setEnabled(firstColumnEntry() >= 0);
    }
}

// Needs a compound template that offers `type`; the callers check this. It puts the row at index 0
// and leaves rowCountChanged to the caller, which may have more rows to insert.
void FilterRowsEditor::insertCompoundRow(FilterRowTemplate::CompoundType type)
{
    const std::shared_ptr<FilterRowTemplate> compound = compoundTemplate();
    auto row = std::make_unique<Row>();
    row->compound = true;
    row->rowTemplate = compound;
    row->compoundType = type;
    row->widget = new QWidget(this);
    row->widget->setObjectName(QStringLiteral("filterCompoundRow"));
    row->widget->setFixedHeight(m_rowHeight);
    row->layout = new QHBoxLayout(row->widget);
    row->layout->setContentsMargins(4, 1, 4, 1);
    row->layout->setSpacing(4);
    row->first = new QComboBox(row->widget);
    for (const FilterRowTemplate::CompoundType each : compound->compoundTypes())
        row->first->addItem(FilterRowTemplate::compoundTitle(each), int(each));
    // findData gives -1 for a type that is not in the menu, and the maximum turns that into the
    // first item.
    row->first->setCurrentIndex(std::max(0, row->first->findData(int(type))));
    row->label = new QLabel(CompoundLabel, row->widget);
    row->add = new QToolButton(row->widget);
    row->add->setText(QStringLiteral("+"));
    row->add->setToolTip(QStringLiteral("Add a condition"));
    row->layout->addWidget(row->first);
    row->layout->addWidget(row->label);
    row->layout->addStretch(1);
    row->layout->addWidget(row->add);
    // The Row lives on the heap behind a unique_ptr, so this address stays the same when m_rows
    // shifts or reallocates its elements.
    Row* raw = row.get();
    connect(row->first, &QComboBox::activated, this, [raw](int index) {
        raw->compoundType = FilterRowTemplate::CompoundType(raw->first->itemData(index).toInt());
    });
    // The compound row is at index 0, so its button inserts a condition as the first one below it.
    connect(row->add, &QToolButton::clicked, this, [this] { insertRowAfter(0); });
    m_layout->insertWidget(0, row->widget);
    m_rows.insert(m_rows.begin(), std::move(row));
}

// Expects `at` between 0 and the number of rows. Like insertCompoundRow, it leaves rowCountChanged
// to the caller, so that several rows can be built with one notification.
void FilterRowsEditor::insertConditionRow(int at, const std::shared_ptr<FilterRowTemplate>& rowTemplate,
                                          const QString& keyPath, FilterRowTemplate::Operator op)
{
    auto row = std::make_unique<Row>();
    row->rowTemplate = rowTemplate;
    row->keyPath = keyPath;
    row->op = op;
    row->widget = new QWidget(this);
    row->widget->setObjectName(QStringLiteral("filterRow"));
    row->widget->setFixedHeight(m_rowHeight);
    row->layout = new QHBoxLayout(row->widget);
    // Conditions are indented below the combination row when the templates provide one.
    row->layout->setContentsMargins(compoundTemplate() ? 24 : 4, 1, 4, 1);
    row->layout->setSpacing(4);
    row->first = new QComboBox(row->widget);
    row->first->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->second = new QComboBox(row->widget);
    row->second->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->value = makeValueView(*rowTemplate, row->widget);
    row->remove = new QToolButton(row->widget);
    row->remove->setText(QStringLiteral("\u2212"));
    row->remove->setToolTip(QStringLiteral("Remove this condition"));
    row->add = new QToolButton(row->widget);
    row->add->setText(QStringLiteral("+"));
    row->add->setToolTip(QStringLiteral("Add a condition"));
    row->layout->addWidget(row->first);
    row->layout->addWidget(row->second);
    row->layout->addWidget(row->value, 1);
    row->layout->addStretch(0);
    row->layout->addWidget(row->remove);
    row->layout->addWidget(row->add);
    fillColumnPopup(*row);
    fillOperatorPopup(*row);
    QWidget* widget = row->widget;
    // The handlers capture the row's widget and look its index up when they run, because an index
    // captured here would be wrong after a row above is added or removed.
    connect(row->first, &QComboBox::activated, this, [this, widget](int index) { columnChosen(widget, index); });
    connect(row->second, &QComboBox::activated, this, [this, widget](int index) { operatorChosen(widget, index); });
    connect(row->remove, &QToolButton::clicked, this, [this, widget] { removeRow(rowOfWidget(widget)); });
    connect(row->add, &QToolButton::clicked, this, [this, widget] { insertRowAfter(rowOfWidget(widget)); });
    m_layout->insertWidget(at, widget);
    m_rows.insert(m_rows.begin() + at, std::move(row));
}

// Date and Boolean get their own controls; the other value types, numbers included, share a plain
// text field that does not check its input. Only that field is connected to report the Return key.
QWidget* FilterRowsEditor::makeValueView(const FilterRowTemplate& rowTemplate, QWidget* parent)
{
    QWidget* view = nullptr;
    switch (rowTemplate.rightType()) {
    case FilterRowTemplate::ValueType::Date: {
        // A new date starts at midnight of the current day.
        auto* date = new QDateTimeEdit(QDateTime(QDate::currentDate(), QTime(0, 0)), parent);
        date->setDisplayFormat(QString::fromLatin1(DateFormat));
        date->setCalendarPopup(true);
        view = date;
        break;
    }
    case FilterRowTemplate::ValueType::Boolean:
        view = new QCheckBox(parent);
        break;
    default: {
        auto* field = new QLineEdit(parent);
        connect(field, &QLineEdit::returnPressed, this, [this] { valueFieldReturnPressed(); });
        view = field;
        break;
    }
    }
    sizeValueView(view, rowTemplate);
    return view;
}

void FilterRowsEditor::sizeValueView(QWidget* view, const FilterRowTemplate& rowTemplate) const
{
    // The minimum is capped by the template's width so that it cannot exceed the maximum. A width
    // of 150 lets the field range from 80 to 150, while a width of 60 fixes it at 60.
    if (qobject_cast<QLineEdit*>(view)) {
        // The field grows with the editor up to the template's width.
        view->setMinimumWidth(std::min(MinimumValueWidth, rowTemplate.valueWidth()));
        view->setMaximumWidth(rowTemplate.valueWidth());
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
}

// The widths are copied into the views when these are made, so a later setValueWidth on a template
// shows in existing rows only after this call.
void FilterRowsEditor::applyValueWidths()
{
    for (const std::unique_ptr<Row>& row : m_rows) {
        if (!row->compound)
            sizeValueView(row->value, *row->rowTemplate);
    }
}

void FilterRowsEditor::fillColumnPopup(Row& row)
{
    // Clearing and refilling change the current index; blocking the popup's signals keeps that
    // from looking like a choice.
    const QSignalBlocker blocker(row.first);
    row.first->clear();
    int current = -1;
    for (int i = 0; i < m_columnEntries.size(); ++i) {
        const ColumnEntry& entry = m_columnEntries.at(i);
        if (entry.separator) {
            row.first->insertSeparator(row.first->count());
            continue;
        }
        // The item data is the index into m_columnEntries, which columnChosen reads back. The
        // popups must therefore be filled again whenever that list is rebuilt.
        row.first->addItem(entry.title, i);
        // Both the template and the key path must match, since two templates may offer the same
        // key path under different titles.
        if (entry.rowTemplate == row.rowTemplate && entry.keyPath == row.keyPath)
            current = row.first->count() - 1;
    }
    // The extra item carries -1 instead of an entry index, and columnChosen ignores it, so picking
    // it leaves the row as it is.
    if (current < 0) {
        // A column this template offers whose title another template took first.
        row.first->addItem(columnTitle(row.keyPath, *row.rowTemplate), -1);
        current = row.first->count() - 1;
    }
    row.first->setCurrentIndex(current);
}

void FilterRowsEditor::fillOperatorPopup(Row& row)
{
    const QSignalBlocker blocker(row.second);
    row.second->clear();
    QStringList titles;
    for (const FilterRowTemplate::Operator op : row.rowTemplate->operators()) {
        const QString title = operatorTitle(row.keyPath, op);
        // When two operators of a column are formatted to the same title, the first one stands for
        // both in the menu.
        if (titles.contains(title))
            continue;
        titles.append(title);
        row.second->addItem(title, int(op));
    }
    row.second->setCurrentIndex(std::max(0, row.second->findData(int(row.op))));
}

// Returns -1 for the widget of a row that has been removed but still waits for its deferred
// deletion, so the handlers must check the result.
int FilterRowsEditor::rowOfWidget(const QWidget* rowWidget) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->widget == rowWidget)
            return int(i);
    }
    return -1;
}

// Applies a column choice. Within the same template only the key path and titles change; a column
// of another template also brings a new value view and perhaps a new operator.
void FilterRowsEditor::columnChosen(QWidget* rowWidget, int comboIndex)
{
    const int index = rowOfWidget(rowWidget);
    if (index < 0)
        return;
    Row& row = *m_rows.at(size_t(index));
    const int entryIndex = row.first->itemData(comboIndex).toInt();
    if (entryIndex < 0 || entryIndex >= m_columnEntries.size() || m_columnEntries.at(entryIndex).separator)
        return;
    const ColumnEntry entry = m_columnEntries.at(entryIndex);
    // The same template means the same value type and operators, so the value view stays and keeps
    // what the user typed. The operators are filled again because their titles can differ by
    // column.
    if (entry.rowTemplate == row.rowTemplate) {
        row.keyPath = entry.keyPath;
        fillColumnPopup(row);
        fillOperatorPopup(row);
        return;
    }
    // This copy keeps the old template alive for rowTemplateReplaced after the row has let go of
    // it.
    const std::shared_ptr<FilterRowTemplate> oldTemplate = row.rowTemplate;
    QWidget* oldValue = row.value;
    row.rowTemplate = entry.rowTemplate;
    row.keyPath = entry.keyPath;
    // The operator survives the switch if the new template offers it too. A row on Contains that
    // moves to a template with only EqualTo and LessThan, in this order, becomes EqualTo.
    if (!row.rowTemplate->operators().contains(row.op))
        row.op = row.rowTemplate->operators().value(0);
    row.value = makeValueView(*row.rowTemplate, row.widget);
    // replaceWidget hands back the layout item of the old view, which the caller must delete; the
    // view itself is not deleted with it.
    delete row.layout->replaceWidget(oldValue, row.value);
    row.layout->setStretchFactor(row.value, 1);
    fillColumnPopup(row);
    fillOperatorPopup(row);
    // Called while the old view still exists and the new one is in place, so both values can be
    // reached; the body below does nothing with them.
    rowTemplateReplaced(index, oldValue, *oldTemplate);
    // Can be deleted at once, because the signal being handled comes from the column popup and not
    // from this view.
    delete oldValue;
}

void FilterRowsEditor::operatorChosen(QWidget* rowWidget, int comboIndex)
{
    const int index = rowOfWidget(rowWidget);
    if (index < 0)
        return;
    Row& row = *m_rows.at(size_t(index));
    row.op = FilterRowTemplate::Operator(row.second->itemData(comboIndex).toInt());
}

void FilterRowsEditor::rowTemplateReplaced(int, QWidget*, const FilterRowTemplate&) {}

void FilterRowsEditor::valueFieldReturnPressed()
{
    emit returnKeyPressed();
}

// Gives the visible texts from left to right: two for a compound row, three for a condition, and
// an empty list for an index out of range.
QStringList FilterRowsEditor::displayValues(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    const Row& shown = *m_rows.at(size_t(row));
    if (shown.compound)
        return {shown.first->currentText(), shown.label->text()};
    return {shown.first->currentText(), shown.second->currentText(), valueText(row)};
}

std::shared_ptr<FilterRowTemplate> FilterRowsEditor::templateOfRow(int row) const
{
    return row >= 0 && row < numberOfRows() ? m_rows.at(size_t(row))->rowTemplate : nullptr;
}

QString FilterRowsEditor::keyPathOfRow(int row) const
{
    return row >= 0 && row < numberOfRows() ? m_rows.at(size_t(row))->keyPath : QString();
}

// EqualTo is also the result for an index out of range and for a compound row, so check the row
// first where the difference matters.
FilterRowTemplate::Operator FilterRowsEditor::operatorOfRow(int row) const
{
    return row >= 0 && row < numberOfRows() ? m_rows.at(size_t(row))->op : FilterRowTemplate::Operator::EqualTo;
}

QStringList FilterRowsEditor::operatorMenuTitles(int row) const
{
    QStringList titles;
    if (QComboBox* popup = operatorPopup(row)) {
        for (int i = 0; i < popup->count(); ++i)
            titles.append(popup->itemText(i));
    }
    return titles;
}

namespace {

// Picks the item as a user's click does.
bool choose(QComboBox* popup, const QString& title)
{
    // A null popup, as from an index out of range, counts as a title that was not found.
    const int index = popup ? popup->findText(title, Qt::MatchExactly) : -1;
    if (index < 0)
        return false;
    popup->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which is the signal the row handlers listen to, so
    // it is emitted by hand.
    emit popup->activated(index);
    return true;
}

} // namespace

bool FilterRowsEditor::selectColumn(int row, const QString& title)
{
    return choose(columnPopup(row), title);
}

bool FilterRowsEditor::selectOperator(int row, const QString& title)
{
    return choose(operatorPopup(row), title);
}

bool FilterRowsEditor::selectCompound(const QString& title)
{
    // If there is a compound row it is at index 0, and its `first` popup holds the combinations.
    return isCompoundRow(0) && choose(m_rows.front()->first, title);
}

// Returns the value as text whatever the control: the field's text as typed, a date in ISO form
// with a T before the time instead of the displayed format, and "1" or "0" for a check box. A
// compound row or a bad index has no view and gives an empty string.
QString FilterRowsEditor::valueText(int row) const
{
    QWidget* view = valueView(row);
    if (auto* field = qobject_cast<QLineEdit*>(view))
        return field->text();
    if (auto* date = qobject_cast<QDateTimeEdit*>(view))
        return date->dateTime().toString(Qt::ISODate);
    if (auto* check = qobject_cast<QCheckBox*>(view))
        return check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

// Takes the forms that valueText returns. A date that does not parse leaves the control unchanged,
// and a check box is cleared by anything other than "1", "true" included.
void FilterRowsEditor::setValueText(int row, const QString& text)
{
    QWidget* view = valueView(row);
    if (auto* field = qobject_cast<QLineEdit*>(view)) {
        field->setText(text);
    } else if (auto* date = qobject_cast<QDateTimeEdit*>(view)) {
        const QDateTime value = QDateTime::fromString(text, Qt::ISODate);
        if (value.isValid())
            date->setDateTime(value);
    } else if (auto* check = qobject_cast<QCheckBox*>(view)) {
        check->setChecked(text == QLatin1String("1"));
    }
}

QComboBox* FilterRowsEditor::columnPopup(int row) const
{
    // A compound row's `first` is the combination popup, so it is excluded here. The operator
    // popup needs no such test, as it is null in a compound row.
    return row >= 0 && row < numberOfRows() && !m_rows.at(size_t(row))->compound ? m_rows.at(size_t(row))->first : nullptr;
}

QComboBox* FilterRowsEditor::operatorPopup(int row) const
{
    return row >= 0 && row < numberOfRows() ? m_rows.at(size_t(row))->second : nullptr;
}

QWidget* FilterRowsEditor::valueView(int row) const
{
    return row >= 0 && row < numberOfRows() ? m_rows.at(size_t(row))->value : nullptr;
}

QToolButton* FilterRowsEditor::addButton(int row) const
{
    return row >= 0 && row < numberOfRows() ? m_rows.at(size_t(row))->add : nullptr;
}

QToolButton* FilterRowsEditor::removeButton(int row) const
{
    return row >= 0 && row < numberOfRows() ? m_rows.at(size_t(row))->remove : nullptr;
}

// The compound row adds only its type, and the conditions follow in row order. Values are read
// from the views at this moment, since rows keep no copy of them.
FilterRowsPredicate FilterRowsEditor::objectValue() const
{
    FilterRowsPredicate predicate;
    for (int index = 0; index < numberOfRows(); ++index) {
        const Row& row = *m_rows.at(size_t(index));
        if (row.compound) {
            predicate.hasCompound = true;
            predicate.compoundType = row.compoundType;
        } else {
            predicate.conditions.append({row.keyPath, row.op, valueText(index)});
        }
    }
    return predicate;
}

// Replaces all rows by those of the predicate. Conditions that the templates cannot show are left
// out, so objectValue may afterwards return fewer than were given.
void FilterRowsEditor::setObjectValue(const FilterRowsPredicate& predicate)
{
    // Holds back the signal that removeAllRows would emit for the half-built state; listeners get
    // a single rowsDidChange at the end.
    QSignalBlocker blocker(this);
    removeAllRows();
    if (predicate.hasCompound) {
        if (const std::shared_ptr<FilterRowTemplate> compound = compoundTemplate()) {
            // A combination the template does not offer is replaced by the first one it does.
            const bool offered = compound->compoundTypes().contains(predicate.compoundType);
            insertCompoundRow(offered ? predicate.compoundType : compound->compoundTypes().constFirst());
        }
    }
    for (const FilterRowsPredicate::Condition& condition : predicate.conditions) {
        std::shared_ptr<FilterRowTemplate> chosen;
        for (const std::shared_ptr<FilterRowTemplate>& each : m_templates) {
            if (each->isCompound() || !each->leftKeyPaths().contains(condition.keyPath))
                continue;
            // The first template with the column is taken, and a later one replaces it only if it
            // has the operator and the present choice lacks it. If one template offers "size" with
            // Contains and the next with LessThan, a LessThan condition ends up on the second.
            if (!chosen || (!chosen->operators().contains(condition.op) && each->operators().contains(condition.op)))
                chosen = each;
        }
        if (!chosen || chosen->operators().isEmpty())
            continue;
        const FilterRowTemplate::Operator op =
            chosen->operators().contains(condition.op) ? condition.op : chosen->operators().constFirst();
        insertConditionRow(numberOfRows(), chosen, condition.keyPath, op);
        // The text is set after the insertion because setValueText finds the view by row index and
        // reads the text according to the view's type.
        setValueText(numberOfRows() - 1, condition.value);
    }
    // Signals must be back on before rowCountChanged, or its rowsDidChange would be lost.
    blocker.unblock();
    rowCountChanged();
}
