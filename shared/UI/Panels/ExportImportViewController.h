#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QListWidget;
class QListWidgetItem;

// The accessory of a multi-table export panel: one check box per table. It only holds
// the choices; the command that opened the panel reads them when the user confirms.
class ExportImportViewController : public QWidget
{
    Q_OBJECT
public:
    explicit ExportImportViewController(QWidget* parent = nullptr);
    ~ExportImportViewController() override;

    void setTableNames(const QStringList& tableNames);
    [[nodiscard]] const QStringList& tableNames() const { return m_tableNames; }
    // One entry per table name, entry i for table i; missing entries count as not ticked.
    void setExportCheckItems(const QList<bool>& checkItems);
    [[nodiscard]] const QList<bool>& exportCheckItems() const { return m_exportCheckItems; }
    [[nodiscard]] QListWidget* exportTableView() const { return m_exportTableView; }

    [[nodiscard]] int numberOfRows() const { return int(m_tableNames.size()); }
    // The user ticked or cleared row `row`: only that entry changes.
    void setCheckedAtRow(int row, bool checked);

protected:
    // The box the subclasses put their own controls in, above the table list.
    [[nodiscard]] QWidget* optionsArea() const { return m_optionsArea; }

private:
    void reloadData();
    void itemChanged(QListWidgetItem* item);

    QListWidget* m_exportTableView = nullptr;
    QWidget* m_optionsArea = nullptr;
    QStringList m_tableNames;
    QList<bool> m_exportCheckItems;
    bool m_reloading = false;
};
