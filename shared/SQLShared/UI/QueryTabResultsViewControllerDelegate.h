#pragma once

#include "VTHorizontalResizerProtocol.h"
#include "VTRange.h"

#include <memory>

class DatabaseConnectionDetails;
class QueryTabResultsViewController;

// What the results area asks of the query view that owns it. The owner also receives
// the drags of the area's resize handle.
class QueryTabResultsViewControllerDelegate : public VTHorizontalResizerProtocol
{
public:
    // The disclosure button was turned to collapsed: shrink the results pane.
    virtual void collapseResults() = 0;
    // The disclosure button was turned to shown: enlarge the results pane.
    virtual void expandResults() = 0;
    // A line link in the Messages text was clicked: select and show `range` of the
    // editor text.
    virtual void queryTabResultsViewControllerRequrestsHighlightRange(QueryTabResultsViewController* controller,
                                                                       VTRange range) = 0;
    // The connection record of the owner's view, for the engine side of a new grid.
    [[nodiscard]] virtual std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetails() = 0;
};
