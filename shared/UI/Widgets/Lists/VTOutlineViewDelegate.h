#pragma once

class VTOutlineView;

// What a VTOutlineView tells its owner beyond the keys of OutlineViewWithMenu. Every
// message is optional: an override returns true; the base answers false, meaning "not
// implemented".
class VTOutlineViewDelegate
{
public:
    virtual ~VTOutlineViewDelegate() = default;

    // Control-Down and Control-Right.
    virtual bool outlineViewCmdDown(VTOutlineView* outlineView)
    {
        (void)outlineView;
        return false;
    }
    virtual bool outlineViewCmdRight(VTOutlineView* outlineView)
    {
        (void)outlineView;
        return false;
    }
    // Sent before code of the outline changes its selection.
    virtual bool outlineViewSelectionWillChange(VTOutlineView* outlineView)
    {
        (void)outlineView;
        return false;
    }
    // Whether the owner shows a search panel for the outline; the find command is then
    // enabled and sends outlineViewWantsSearchPanel.
    [[nodiscard]] virtual bool answersOutlineViewWantsSearchPanel() const { return false; }
    virtual void outlineViewWantsSearchPanel(VTOutlineView* outlineView) { (void)outlineView; }
};
