#pragma once

#include <QString>

class VTFilePanel;

// Told what the user does in a file panel; may refuse the chosen file.
class VTFilePanelDelegate
{
public:
    virtual ~VTFilePanelDelegate() = default;

    // The current file of the panel changed (an empty path when nothing is selected).
    virtual void panelSelectionDidChange(VTFilePanel* panel) { Q_UNUSED(panel) }
    // Asked when the user confirms `fileName`; false keeps the panel open.
    virtual bool panelIsValidFilename(VTFilePanel* panel, const QString& fileName)
    {
        Q_UNUSED(panel) Q_UNUSED(fileName)
        return true;
    }
};
