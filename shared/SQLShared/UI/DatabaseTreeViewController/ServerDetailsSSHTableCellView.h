#pragma once

#include "ServerDetailsTableCellView.h"

// A root row of a connection through an SSH tunnel: adds the tunnel's line.
class ServerDetailsSSHTableCellView : public ServerDetailsTableCellView
{
    Q_OBJECT
public:
    explicit ServerDetailsSSHTableCellView(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* serverSSHTextField() const { return m_serverSSHTextField; }

private:
    QLabel* m_serverSSHTextField;
};
