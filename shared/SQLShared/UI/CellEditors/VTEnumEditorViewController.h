#pragma once

#include "VTCellEditorViewController.h"

#include <QString>

#include <memory>
#include <optional>

class QStandardItemModel;
class QTableView;
class VTEnumHelper;

// The popover picker of an enumeration cell: one row per entry of the helper, the
// cell's value selected. The opener sets enumHelper and selectedValue before the view
// loads and reads selectedValue back in the save block.
class VTEnumEditorViewController : public VTCellEditorViewController
{
    Q_OBJECT
public:
    explicit VTEnumEditorViewController(QWidget* parent = nullptr);
    ~VTEnumEditorViewController() override;

    [[nodiscard]] const std::shared_ptr<VTEnumHelper>& enumHelper() const { return m_enumHelper; }
    void setEnumHelper(std::shared_ptr<VTEnumHelper> helper) { m_enumHelper = std::move(helper); }
    // nullopt: the cell has no value.
    [[nodiscard]] const std::optional<QString>& selectedValue() const { return m_selectedValue; }
    void setSelectedValue(std::optional<QString> value) { m_selectedValue = std::move(value); }

    // Whether the value differs from the one at load; a cell opened without a value
    // counts as changed whatever is picked.
    [[nodiscard]] bool hasChanged() const override;

    // Null until the view is loaded. The read-only text is the editor's label.
    [[nodiscard]] QTableView* enumTableView() const { return m_enumTableView; }
    [[nodiscard]] QLabel* readonlyTextField() const { return labelTextField(); }

protected:
    void buildView(QWidget* content) override;
    void viewDidLoad() override;

private:
    void tableViewSelectionDidChange();

    std::shared_ptr<VTEnumHelper> m_enumHelper;
    std::optional<QString> m_selectedValue;
    std::optional<QString> m_initialSelectedValue;
    QTableView* m_enumTableView = nullptr;
    QStandardItemModel* m_model = nullptr;
};
