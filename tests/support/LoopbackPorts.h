#pragma once

#include <QTcpServer>

#include <gtest/gtest.h>

namespace TestSupport {

// A port of 127.0.0.1 that nobody listens on now: connecting to it is refused at once.
inline quint16 closedLoopbackPort()
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace TestSupport
