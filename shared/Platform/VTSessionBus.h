#pragma once

#include <QString>

// Whether the user's D-Bus session bus can be reached without starting one. libdbus and
// GDBus start a bus of their own ("autolaunch") under X11 when none is known: a wait of
// seconds, and a daemon left running after the program ends.
class VTSessionBus
{
public:
    VTSessionBus() = delete;

    // The address a client is given in place of a missing bus: every connection to it
    // fails at once, and nothing is started.
    static inline const QString DisabledAddress = QStringLiteral("disabled:");

    // True when DBUS_SESSION_BUS_ADDRESS names a bus, or, without it, when the standard
    // socket $XDG_RUNTIME_DIR/bus exists (where the clients look next).
    [[nodiscard]] static bool isReachable();
    // Without a reachable bus, points DBUS_SESSION_BUS_ADDRESS of this process (and of the
    // programs it starts) at DisabledAddress. Called before anything connects; with a bus
    // it changes nothing. Whether it changed the environment.
    static bool disableAutolaunchWhenAbsent();
};
