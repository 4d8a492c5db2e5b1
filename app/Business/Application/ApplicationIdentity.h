#pragma once

#include <QString>

// The names the program is known by: its title, its reverse-domain identifier (the
// keychain service, the desktop entry and log lines carry it) and its version.
class ApplicationIdentity
{
public:
    [[nodiscard]] static QString appTitle() { return QStringLiteral("Tabulo for SQLite"); }
    [[nodiscard]] static QString bundleIdentifier() { return QStringLiteral("com.veltrano.tabulo"); }
    // The version the program was started with, "1.0.0" outside the program (tests).
    [[nodiscard]] static QString bundleVersion();
};
