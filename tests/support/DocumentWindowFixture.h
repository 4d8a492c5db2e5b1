#pragma once
// For application tests only: a document shown in its own window, as opening a file
// from the desktop shows it; closed and deleted after the test.

#include "SQLiteDocument.h"
#include "TestSupport.h"
#include "VTUserDefaults.h"
#include "VTDispatch.h"

#include <QThreadPool>

#include <gtest/gtest.h>

template <typename Document = SQLiteDocument>
class DocumentWindowFixture : public ::testing::Test
{
protected:
    // No default-application question over the window.
    void SetUp() override
    {
        VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
    }

    void TearDown() override
    {
        if (doc && !doc->isClosed())
            doc->close();
        delete doc;
        VTDispatch::pool().waitForDone();
        VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DoNotAskForFileAssociation"));
    }

    // Opens `file` in its window and waits for the first schema load.
    void openInWindow(const QString& file, int boundMs = TestSupport::HangBoundMs)
    {
        doc = new Document;
        doc->setFilePath(file);
        QObject::connect(doc, &SQLiteDocument::schemaLoaded, [this] { ++loads; });
        doc->makeWindowControllers();
        doc->showWindows();
        ASSERT_TRUE(TestSupport::pumpUntil([this] { return loads > 0; }, boundMs));
    }

    Document* doc = nullptr;
    // Schema loads of the document so far.
    int loads = 0;
};
