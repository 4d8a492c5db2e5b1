#pragma once

// The workspace's table designer tab; each engine that designs tables subclasses it and
// overrides the four operations below, which raise in the base.
class TableDesignerViewController
{
public:
    virtual ~TableDesignerViewController() = default;

    // Sent once, after the tab holding the designer was added.
    virtual void initialize();
    // The tab started or ended work that the designer must wait for.
    virtual void tabBeganProcessing();
    virtual void tabFinishedProcessing();
    // The table's columns were changed outside the designer.
    virtual void tableColumnsWereUpdated();
};
