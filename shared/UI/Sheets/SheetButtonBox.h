#pragma once

#include <QString>

#include <functional>

class QBoxLayout;
class QDialogButtonBox;
class QWidget;

// The accept and Cancel buttons along the bottom of a sheet, named "acceptButton" and
// "cancelButton" for tests and wired to the sheet's two actions.
class SheetButtonBox
{
public:
    SheetButtonBox() = delete;

    // Appends the box to `layout`. With `returnAccepts` the accept button is the default
    // one; without it no button takes Return (for sheets whose Return belongs to a grid,
    // an editor or a field). Further buttons can be added to the box returned.
    static QDialogButtonBox* add(QBoxLayout* layout, QWidget* sheet, const QString& acceptTitle,
                                 const std::function<void()>& onAccept, const std::function<void()>& onCancel,
                                 bool returnAccepts);
};
