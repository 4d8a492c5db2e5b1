#pragma once

#include "VTError.h"

#include <QString>

class VTHostCache;

// Whether a host accepts TCP connections on a port: one non-blocking IPv4 connect, given
// at most 5 seconds. Blocks its caller: never on the main thread.
class VTPortTester
{
public:
    static constexpr int TimeoutMilliseconds = 5000;

    // The host's address comes from `cache` (the shared one when none is given).
    VTPortTester(const QString& host, qint64 port, VTHostCache* cache = nullptr);

    // The address that accepted the connection (which is closed again), or a null string
    // with `error` (domain "", code 0) saying why. `error` must not be null.
    [[nodiscard]] QString testConnection(VTError* error) const;

    [[nodiscard]] const QString& host() const { return m_host; }
    [[nodiscard]] qint64 port() const { return m_port; }

private:
    QString m_host;
    qint64 m_port;
    VTHostCache* m_cache;
};
