/*
 * Builds the filter bar's widgets, turns the editor's rows into conditions for the filter logic
 * and answers whether a grid row passes. The widgets are made by the first call to view(), and the
 * accessors go through it. initializeWithColumnNames gives the editor its templates and one fresh
 * condition; onApply, reached from the Apply button or Return, copies the rows into the logic and
 * tells the delegate. Edits in the editor therefore have no effect on doesRowMatchFilter until the
 * next onApply.
 */
#include "VTFilterTableViewController.h"

#include "VTAssert.h"
#include "VTFilterPredicateEditor.h"
#include "VTFilterPredicateEditorRowTemplate.h"
#include "VTFilterTableViewControllerDelegate.h"
#include "VTLogHelper.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using RowOperator = FilterRowTemplate::Operator;
using ValueType = FilterRowTemplate::ValueType;

const QList<RowOperator>& textOperators()
{
    static const QList<RowOperator> list{RowOperator::Contains, RowOperator::EqualTo, RowOperator::NotEqualTo,
                                      RowOperator::BeginsWith, RowOperator::EndsWith};
    return list;
}

const QList<RowOperator>& comparisonOperators()
{
    static const QList<RowOperator> list{RowOperator::LessThan,    RowOperator::LessThanOrEqualTo,
                                      RowOperator::GreaterThan, RowOperator::GreaterThanOrEqualTo,
                                      RowOperator::EqualTo,     RowOperator::NotEqualTo};
    return list;
}

} // namespace

VTFilterTableViewController::VTFilterTableViewController(QObject* parent)
    : QObject(parent)
{
}

VTFilterTableViewController::~VTFilterTableViewController()
{
    // The host may have deleted the widgets already, which leaves these QPointers null. An editor
    // that outlives the controller must lose its plain pointer to it; the signal connections end
    // by themselves with the QObject.
    if (m_predicateEditor)
        m_predicateEditor->setReturnKeyDelegate(nullptr);
    // The view is the host's once placed; until then it is ours.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget* VTFilterTableViewController::view()
{
    // When the host has deleted the view, m_view is null again and a new bar is built, which has
    // no templates or rows until initializeWithColumnNames runs.
    if (m_view)
        return m_view;
    auto* view = new QWidget();
    view->setObjectName(QStringLiteral("filterBar"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_predicateEditor = new VTFilterPredicateEditor(view);
    m_predicateEditor->setReturnKeyDelegate(this);
    connect(m_predicateEditor, &FilterRowsEditor::rowsDidChange, this, &VTFilterTableViewController::ruleEditorRowsDidChange);
    // The stretch gives spare height to the editor; the button strip keeps its fixed height.
    layout->addWidget(m_predicateEditor, 1);
    auto* buttons = new QWidget(view);
    buttons->setFixedHeight(ButtonStripHeight);
    auto* strip = new QHBoxLayout(buttons);
    strip->setContentsMargins(4, 2, 4, 2);
    strip->addStretch(1);
    m_applyButton = new QPushButton(ApplyTitle, buttons);
    m_clearButton = new QPushButton(ClearTitle, buttons);
    m_doneButton = new QPushButton(DoneTitle, buttons);
    m_applyButton->setDefault(true);
    for (QPushButton* button : {m_applyButton.data(), m_clearButton.data(), m_doneButton.data()})
        strip->addWidget(button);
    connect(m_applyButton, &QPushButton::clicked, this, &VTFilterTableViewController::onApply);
    connect(m_clearButton, &QPushButton::clicked, this, &VTFilterTableViewController::onClear);
    connect(m_doneButton, &QPushButton::clicked, this, &VTFilterTableViewController::onDone);
    layout->addWidget(buttons);
    m_view = view;
    return view;
}

VTFilterPredicateEditor* VTFilterTableViewController::predicateEditor()
{
    // Building the view is what sets m_predicateEditor, so this call has to come before the
    // return.
    view();
    return m_predicateEditor;
}

QPushButton* VTFilterTableViewController::applyButton()
{
    view();
    return m_applyButton;
}

QPushButton* VTFilterTableViewController::clearButton()
{
    view();
    return m_clearButton;
}

QPushButton* VTFilterTableViewController::doneButton()
{
    view();
    return m_doneButton;
}

QList<std::shared_ptr<FilterRowTemplate>> VTFilterTableViewController::rowTemplates(const QStringList& columnNames,
                                                                                   const QList<int>& columnTypes)
{
    // An empty list gives a null name, with which no template adds a separator.
    const QString first = columnNames.value(0);
    QList<std::shared_ptr<FilterRowTemplate>> templates;
    templates.append(std::make_shared<VTFilterPredicateEditorRowTemplate>(QList{FilterRowTemplate::CompoundType::And}));
    // Text, then comparison operators, then is and is not once more: what every type offers.
    const QList<RowOperator> anyOperators = textOperators() + comparisonOperators()
                                         + QList<RowOperator>{RowOperator::EqualTo, RowOperator::NotEqualTo};
    // The Undefined kind lets the editor keep a typed value when a row moves between this column
    // and another one with a text field.
    auto any = std::make_shared<VTFilterPredicateEditorRowTemplate>(QStringList{VTFilterTableViewLogic::AnyColumnTitle},
                                                                    ValueType::Undefined, anyOperators,
                                                                    FilterRowTemplate::CaseInsensitive);
    templates.append(any);
    for (qsizetype i = 0; i < columnNames.size(); ++i) {
        // A column without a type code counts as 0 and so gets no template: names {a, b} with
        // types {1} give one for a alone.
        const int type = columnTypes.value(i, 0);
        ValueType valueType = ValueType::Undefined;
        QList<RowOperator> operators;
        switch (type) {
        case 1:
            valueType = ValueType::String;
            operators = textOperators();
            break;
        case 2:
        case 3:
            valueType = ValueType::Date;
            operators = comparisonOperators();
            break;
        case 7:
            valueType = ValueType::Boolean;
            operators = {RowOperator::EqualTo, RowOperator::NotEqualTo};
            break;
        case 8:
            valueType = ValueType::Integer64;
            operators = comparisonOperators();
            break;
        case 9:
            valueType = ValueType::Double;
            operators = comparisonOperators();
            break;
        default:
            continue; // filtered only through "Any Column"
        }
        templates.append(std::make_shared<VTFilterPredicateEditorRowTemplate>(QStringList{columnNames.at(i)}, valueType,
                                                                              operators));
    }
    // The template whose menu starts with this name is the one that adds the separator. The cast
    // holds because every element was made above as a VTFilterPredicateEditorRowTemplate.
    for (const std::shared_ptr<FilterRowTemplate>& each : templates)
        static_cast<VTFilterPredicateEditorRowTemplate&>(*each).setFirstActualColumnName(first);
    return templates;
}

void VTFilterTableViewController::initializeWithColumnNames(const QStringList& columnNames, const QList<int>& columnTypes)
{
    VT_ASSERT_MAIN_THREAD();
    m_columnNames = columnNames;
    m_columnTypes = columnTypes;
    VTFilterPredicateEditor* editor = predicateEditor();
    // The order matters: updateRowWidths changes the templates, so the new ones must be in place,
    // and addRow takes its column and the compound row from them.
    editor->setRowTemplates(rowTemplates(columnNames, columnTypes));
    editor->updateRowWidths();
    editor->removeAllRows();
    editor->addRow();
}

void VTFilterTableViewController::onApply()
{
    if (!m_delegate) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("No filter delegate. Not filtering."));
        return;
    }
    m_filterLogic.setMatchAnyFilters(false);
    // Names and types must reach the logic before setPredicateValues, which builds its predicates
    // from them at once.
    m_filterLogic.setColumnNames(m_columnNames);
    m_filterLogic.setColumnTypes(m_columnTypes);
    QList<VTFilterTriple> triples;
    VTFilterPredicateEditor* editor = predicateEditor();
    for (int row = 0; row < editor->numberOfRows(); ++row) {
        // The compound row shows a title and a label, not a column, operator and value.
        if (editor->isCompoundRow(row))
            continue;
        // A condition row reads as {"Age", "is greater than", "30"}; the first and last texts go
        // into the triple as shown. value() gives an empty text where the list is shorter.
        const QStringList values = editor->displayValues(row);
        // The logic reads the operators by their English titles, whatever the menus show.
        triples.append({values.value(0), FilterRowTemplate::operatorTitle(editor->operatorOfRow(row)), values.value(2)});
    }
    m_filterLogic.setPredicateValues(triples);
    // Set before the delegate is told, because a host that asks doesRowMatchFilter from inside the
    // call would otherwise get yes for every row.
    m_validFilter = true;
    m_delegate->filterTableViewControllerApplyFilter(this);
}

void VTFilterTableViewController::onClear()
{
    VTFilterPredicateEditor* editor = predicateEditor();
    editor->removeAllRows();
    // removeAllRows takes the compound row too; addRow puts it back ahead of the new condition.
    editor->addRow();
    if (m_delegate)
        m_delegate->filterTableViewControllerClearFilters(this);
}

void VTFilterTableViewController::onDone()
{
    if (m_delegate)
        m_delegate->filterTableViewControllerFinished(this);
}

void VTFilterTableViewController::predicateEditorHadReturnKeyPressed(VTFilterPredicateEditor*)
{
    onApply();
}

void VTFilterTableViewController::textViewReturnKey()
{
    onApply();
}

void VTFilterTableViewController::ruleEditorRowsDidChange()
{
    if (m_delegate)
        m_delegate->filterTableViewControllerNumberOfRowsChanged(this);
}

bool VTFilterTableViewController::doesRowMatchFilter(const QVariantList& row)
{
    return !m_validFilter || m_filterLogic.doesRowMatchFilter(row);
}

int VTFilterTableViewController::requiredHeight()
{
    VTFilterPredicateEditor* editor = predicateEditor();
    // With the default row height of 25, the compound row and one condition need 25 * 2 + 30 = 80.
    return editor->rowHeight() * editor->numberOfRows() + ButtonStripHeight;
}

void VTFilterTableViewController::activate()
{
    VTFilterPredicateEditor* editor = predicateEditor();
    for (int row = 0; row < editor->numberOfRows(); ++row) {
        // The cast gives null for rows whose value view is not a line edit, so they are passed
        // over; without a line edit the focus stays where it is.
        if (auto* field = qobject_cast<QLineEdit*>(editor->valueView(row))) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

bool VTFilterTableViewController::isHidden() const
{
    // Reads m_view directly, as calling view() would build the bar just to answer the question.
    if (!m_view)
        return true;
    const QWidget* superview = m_view->parentWidget();
    return m_view->isHidden() || !superview || superview->isHidden();
}

bool VTFilterTableViewController::filterAny()
{
    VTFilterPredicateEditor* editor = predicateEditor();
    if (editor->numberOfRows() == 0)
        return false;
    // The compound row, when there is one, is row 0 and its title is the first display value.
    return editor->displayValues(0).value(0).compare(QLatin1String("Any"), Qt::CaseInsensitive) == 0;
}
