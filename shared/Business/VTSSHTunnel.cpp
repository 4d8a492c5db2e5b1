#include "VTSSHTunnel.h"

bool VTSSHTunnel::connect()
{
    // The forwarding engine is added with the server connections; until then a tunnel
    // reports plainly that it cannot connect.
    setError(VTError(ErrorDomain, 1, QStringLiteral("SSH tunnels are not available in this build.")));
    return false;
}
