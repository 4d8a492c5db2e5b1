#pragma once

#include <QHash>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <memory>

class VTTextViewAutocompleteTableCellView;

// The completion list's table. Its columns carry identifiers; cells are kept one per
// identifier and set up again for every row painted. Besides the double action it has
// a navigate action, called whenever the selected row changes.
class VTTextViewCompletionsWindowTableView : public QTableView
{
    Q_OBJECT
public:
    // The navigate action gets the list window as sender, the double action the table.
    using Action = std::function<void(QObject* sender)>;

    explicit VTTextViewCompletionsWindowTableView(QWidget* parent = nullptr);
    ~VTTextViewCompletionsWindowTableView() override;

    [[nodiscard]] const Action& navigateAction() const { return m_navigateAction; }
    void setNavigateAction(Action action) { m_navigateAction = std::move(action); }
    [[nodiscard]] const Action& doubleAction() const { return m_doubleAction; }
    void setDoubleAction(Action action) { m_doubleAction = std::move(action); }

    void addTableColumn(const QString& identifier, int width);
    [[nodiscard]] const QStringList& tableColumnIdentifiers() const { return m_columnIdentifiers; }
    // -1 when no column has the identifier.
    [[nodiscard]] int columnWithIdentifier(const QString& identifier) const;

    // The cell kept for `identifier`, or none yet.
    [[nodiscard]] VTTextViewAutocompleteTableCellView* makeViewWithIdentifier(const QString& identifier);
    void addReusableView(std::unique_ptr<VTTextViewAutocompleteTableCellView> cell);

    // -1 with no selection.
    [[nodiscard]] int selectedRow() const;
    void selectRowAlone(int row);

signals:
    // A column was added; the model's column count follows the identifiers.
    void columnsChanged();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Action m_navigateAction;
    Action m_doubleAction;
    QStringList m_columnIdentifiers;
    QHash<QString, std::shared_ptr<VTTextViewAutocompleteTableCellView>> m_reusableViews;
};
