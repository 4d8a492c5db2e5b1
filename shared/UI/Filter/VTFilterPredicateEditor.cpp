/*
 * Widens the value fields, carries a typed value over a column change and passes Return on to the
 * delegate.
 */
#include "VTFilterPredicateEditor.h"

#include "VTFilterPredicateEditorReturnKeyDelegate.h"

#include <QLineEdit>

void VTFilterPredicateEditor::updateRowWidths()
{
    for (const std::shared_ptr<FilterRowTemplate>& each : rowTemplates()) {
        // The width goes into the template, so rows that already have a value view take it through
        // applyValueWidths below.
        if (each->viewCount() > 2 && each->rightType() != FilterRowTemplate::ValueType::Date)
            each->setValueWidth(WideValueWidth);
    }
    applyValueWidths();
}

void VTFilterPredicateEditor::rowTemplateReplaced(int row, QWidget* oldValueView, const FilterRowTemplate& oldTemplate)
{
    const std::shared_ptr<FilterRowTemplate> newTemplate = templateOfRow(row);
    auto* oldField = qobject_cast<QLineEdit*>(oldValueView);
    auto* newField = qobject_cast<QLineEdit*>(valueView(row));
    // Both rows must show a line edit. Going from Integer64 to Double does not carry the value,
    // since the kinds differ; Undefined on either side does.
    if (newTemplate && oldField && newField && oldTemplate.viewCount() == 3 && newTemplate->viewCount() == 3) {
        const auto undefined = FilterRowTemplate::ValueType::Undefined;
        if (oldTemplate.rightType() == newTemplate->rightType() || oldTemplate.rightType() == undefined
            || newTemplate->rightType() == undefined)
            newField->setText(oldField->text());
    }
    updateRowWidths();
}

void VTFilterPredicateEditor::valueFieldReturnPressed()
{
    FilterRowsEditor::valueFieldReturnPressed();
    if (m_returnKeyDelegate)
        m_returnKeyDelegate->predicateEditorHadReturnKeyPressed(this);
}
