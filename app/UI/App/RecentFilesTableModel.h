#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QStringList>

// The rows of the welcome window's list: one per recent database file, then the row
// that makes a copy of the sample database. Each row is a text of two lines; the first
// is black (white when selected), the second grey (light grey when selected), so the
// model is told which row is selected.
class RecentFilesTableModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { FirstLineColorRole = Qt::UserRole + 1, SecondLineColorRole };

    explicit RecentFilesTableModel(QObject* parent = nullptr);

    [[nodiscard]] const QStringList& recentDocuments() const { return m_recentDocuments; }
    void setRecentDocuments(const QStringList& paths);
    // The row after the recent files.
    [[nodiscard]] int sampleRow() const { return int(m_recentDocuments.size()); }

    [[nodiscard]] int selectedRow() const { return m_selectedRow; }
    void setSelectedRow(int row);

    // "  name\r\n  full path" for a recent file; the sample row's two lines for the last.
    [[nodiscard]] QString textForRow(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QStringList m_recentDocuments;
    int m_selectedRow = -1;
};
