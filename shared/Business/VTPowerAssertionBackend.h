#pragma once

#include <QString>

// Where a power-management assertion is actually taken and given back. Called on the
// main thread only.
class VTPowerAssertionBackend
{
public:
    virtual ~VTPowerAssertionBackend() = default;

    // Returns 0 when the assertion was created, with its identifier in `assertionID`;
    // any other value is the failure's code and nothing is held.
    virtual qint32 createAssertion(const QString& type, quint32 level, const QString& name, quint32* assertionID) = 0;
    virtual void releaseAssertion(quint32 assertionID) = 0;
};
