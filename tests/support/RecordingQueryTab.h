#pragma once
// A query tab for tests of the tab area and the workspace window: it remembers what it was
// asked to do, so a test can see the commands, texts and clean-ups that reached it.

#include "MainTabViewController.h"
#include "SQLDocument.h"
#include "TabViewController.h"
#include "VTQueryLoader.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class RecordingQueryTab : public TabViewController
{
public:
    void setCurrentQuery(const QString& query) override { currentQuery = query; }
    void setQueryLoader(const std::shared_ptr<VTQueryLoader>& queryLoader, bool execute) override
    {
        loader = queryLoader;
        executeOnQueryLoaded = execute;
    }
    void focusQuery() override { calls << QStringLiteral("focusQuery"); }
    void onExecute() override { calls << QStringLiteral("onExecute"); }
    void onCommentUncomment() override { calls << QStringLiteral("onCommentUncomment"); }
    void onFormatQuery() override { calls << QStringLiteral("onFormatQuery"); }
    void onUppercaseText() override { calls << QStringLiteral("onUppercaseText"); }
    void onLowercaseText() override { calls << QStringLiteral("onLowercaseText"); }
    void cleanup() override { ++*cleanups; }
    void hasLostFocus() override { calls << QStringLiteral("hasLostFocus"); }
    void hasReceivedFocus() override { calls << QStringLiteral("hasReceivedFocus"); }

    QString currentQuery;
    std::shared_ptr<VTQueryLoader> loader;
    bool executeOnQueryLoaded = false;
    QStringList calls;
    // Outlives the tab, which the tab area frees once it closed.
    std::shared_ptr<int> cleanups = std::make_shared<int>(0);
};

// Installs a factory of recording tabs for the life of the object and keeps the tabs made.
class RecordingQueryTabs
{
public:
    RecordingQueryTabs()
    {
        MainTabViewController::setQueryTabFactory([this](SQLDocument*) {
            auto* tab = new RecordingQueryTab;
            made << tab;
            cleanups << tab->cleanups;
            return tab;
        });
    }
    ~RecordingQueryTabs() { MainTabViewController::setQueryTabFactory({}); }

    RecordingQueryTabs(const RecordingQueryTabs&) = delete;
    RecordingQueryTabs& operator=(const RecordingQueryTabs&) = delete;

    // The tabs made, in order; an entry is null once its tab was closed and freed.
    QList<QPointer<RecordingQueryTab>> made;
    QList<std::shared_ptr<int>> cleanups;
};
