#pragma once

#include <QString>

// Resolves a Windows (NetBIOS) machine name to an IPv4 address with the system's
// lookup program. Blocks the calling thread.
class VTNetBiosHelper
{
public:
    // The user-defaults key naming the lookup program; "/usr/bin/nmblookup" when unset.
    static inline const QString ProgramPathKey = QStringLiteral("NetBiosLookupProgram");

    // Null for a null or empty name and for a name starting with "-" (it would read
    // as an option); "127.0.0.1" for "localhost" in any letter case; otherwise the
    // last address that the lookup reports for the name, tried up to 6 times 0.25 s
    // apart, or null.
    static QString IPAddressFromNetbios(const QString& name);
    // As above, counting the tries from `attemptNumber` (0 to 5): a lookup that starts at
    // attempt 4 runs the program at most twice.
    static QString IPAddressFromNetbios(const QString& name, int attemptNumber);

    // The address in the lookup program's output: only its answer lines
    // ("<address> <name><suffix>") count, never the "querying ... on <broadcast>" line.
    static QString addressFromLookupOutput(const QString& output);
};
