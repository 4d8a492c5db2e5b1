#pragma once

// Base of every connection sheet of the workspace.
class ConnectionWindowController
{
public:
    virtual ~ConnectionWindowController() = default;
};
