#pragma once

// The context menus of the workspace's server tree for one connection.
class DatabaseTreeContextHelper
{
public:
    virtual ~DatabaseTreeContextHelper() = default;
};
