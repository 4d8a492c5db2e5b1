#pragma once

#include <QPointer>
#include <QWidget>

class ConnectionConnectionView;
class QLabel;
class QToolButton;

// The face of one tile in the connection grid: the kind's icon, the connection's name, a
// status light with the address that answered, and an edit button. A switched-off tile
// (QWidget's enabled state) takes no clicks at all; an enabled one selects its item on a
// click and asks for a connect on a double click.
class ConnectionIconView : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionIconView(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* imageView() const { return m_imageView; }
    [[nodiscard]] QLabel* statusImageView() const { return m_statusImageView; }
    [[nodiscard]] QLabel* nameTextField() const { return m_nameTextField; }
    [[nodiscard]] QLabel* ipTextField() const { return m_ipTextField; }
    [[nodiscard]] QToolButton* editButton() const { return m_editButton; }
    [[nodiscard]] ConnectionConnectionView* collectionView() const { return m_collectionView; }
    void setCollectionView(ConnectionConnectionView* collectionView) { m_collectionView = collectionView; }

    // Whom a double click asks: the nearest ancestor (the window) that has a method
    // collectionItemViewDoubleClick(QWidget*); none, nothing happens.
    static bool sendDoubleClick(QWidget* sender);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* m_imageView;
    QLabel* m_statusImageView;
    QLabel* m_nameTextField;
    QLabel* m_ipTextField;
    QToolButton* m_editButton;
    QPointer<ConnectionConnectionView> m_collectionView;
};
