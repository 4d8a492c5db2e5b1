#pragma once

#include "TableDesignerViewController.h"

// The test engine's table designer: it designs nothing and counts what the workspace
// sends it.
class TestEngineTableDesignerViewController : public TableDesignerViewController
{
    Q_OBJECT
public:
    explicit TestEngineTableDesignerViewController(QWidget* parent = nullptr);

    void initialize() override { ++m_initializeCount; }
    void tabBeganProcessing() override {}
    void tabFinishedProcessing() override {}
    void tableColumnsWereUpdated() override {}

    [[nodiscard]] int initializeCount() const { return m_initializeCount; }

private:
    int m_initializeCount = 0;
};
