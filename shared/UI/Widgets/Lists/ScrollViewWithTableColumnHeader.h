#pragma once

#include <QPointer>
#include <QTableView>

// A table that carries a fixed side table along: whenever it scrolls, `headerTableView`
// shows the same rows (its own horizontal position is left alone).
class ScrollViewWithTableColumnHeader : public QTableView
{
    Q_OBJECT
public:
    explicit ScrollViewWithTableColumnHeader(QWidget* parent = nullptr);

    [[nodiscard]] QTableView* headerTableView() const { return m_headerTableView; }
    void setHeaderTableView(QTableView* headerTableView) { m_headerTableView = headerTableView; }

protected:
    void scrollContentsBy(int dx, int dy) override;

private:
    QPointer<QTableView> m_headerTableView;
};
