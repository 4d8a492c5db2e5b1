#pragma once

class VTResultsTableView;

// What a results table tells its owner. Only the disclosure is required; an owner that
// answers the others says so through the `responds…` questions, which decide whether
// the table offers the command at all.
class VTResultTableViewDelegate
{
public:
    virtual ~VTResultTableViewDelegate() = default;

    // Space while no cell is being edited.
    virtual void resultTableViewShouldOpenDisclosure(VTResultsTableView* table) = 0;
    // The context menu is about to be shown; the owner may adjust its items.
    virtual void resultTableViewWillShowMenu(VTResultsTableView*) {}
    // The Find command.
    virtual void resultTableViewToggleFinder(VTResultsTableView*) {}
    // Ctrl+Shift+F.
    virtual void resultTableViewToggleFilter(VTResultsTableView*) {}

    [[nodiscard]] virtual bool respondsToToggleFinder() const { return false; }
};
