#pragma once

#include "VTPowerAssertionBackend.h"

// Keeps the display awake through the session's org.freedesktop.ScreenSaver service
// (Inhibit and UnInhibit). Without a session bus or that service, creation fails and
// nothing is held.
class VTScreenSaverPowerAssertionBackend : public VTPowerAssertionBackend
{
public:
    enum Result : qint32 { Created = 0, NoSessionBus = 1, CallFailed = 2 };

    qint32 createAssertion(const QString& type, quint32 level, const QString& name, quint32* assertionID) override;
    void releaseAssertion(quint32 assertionID) override;
};
