#pragma once

#include "FilterRowsEditor.h"

class VTFilterPredicateEditorReturnKeyDelegate;

// The filter bar's editor: Return in a value field goes to the return-key delegate, a
// typed value stays when the user moves a row to a column whose values are of the same
// kind (or to "Any Column"), and the value fields are wide.
class VTFilterPredicateEditor : public FilterRowsEditor
{
    Q_OBJECT
public:
    static constexpr int WideValueWidth = 1000;

    using FilterRowsEditor::FilterRowsEditor;

    // Not owned; the owner clears it before it goes away.
    [[nodiscard]] VTFilterPredicateEditorReturnKeyDelegate* returnKeyDelegate() const { return m_returnKeyDelegate; }
    void setReturnKeyDelegate(VTFilterPredicateEditorReturnKeyDelegate* delegate) { m_returnKeyDelegate = delegate; }

    // Every template's value view becomes wide, except dates, which keep their own width.
    void updateRowWidths();

protected:
    void rowTemplateReplaced(int row, QWidget* oldValueView, const FilterRowTemplate& oldTemplate) override;
    void valueFieldReturnPressed() override;

private:
    VTFilterPredicateEditorReturnKeyDelegate* m_returnKeyDelegate = nullptr;
};
