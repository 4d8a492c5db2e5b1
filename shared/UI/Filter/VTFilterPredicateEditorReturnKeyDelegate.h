#pragma once

class VTFilterPredicateEditor;

// Told when Return ends the edit of a value field of the editor.
class VTFilterPredicateEditorReturnKeyDelegate
{
public:
    virtual ~VTFilterPredicateEditorReturnKeyDelegate() = default;
    virtual void predicateEditorHadReturnKeyPressed(VTFilterPredicateEditor* editor) = 0;
};
