#pragma once

// The workspace's table designer tab; each engine that designs tables subclasses it.
class TableDesignerViewController
{
public:
    virtual ~TableDesignerViewController() = default;
};
