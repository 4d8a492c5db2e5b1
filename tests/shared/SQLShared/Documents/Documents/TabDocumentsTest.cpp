// The workspace's tab documents: untitled names, loading query files in their encodings,
// save names and titles, and the table-designer document that is never read or written.

#include "SQLDocument.h"
#include "TabDocumentHost.h"
#include "TabModel.h"
#include "TabViewController.h"
#include "TableDesignerDocument.h"
#include "TableDesignerViewController.h"
#include "VTNotificationCenter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Stands in for the workspace: it hands out the window it was given and notes which documents
// asked to be removed. It neither owns nor deletes them.
class Host : public TabDocumentHost
{
public:
    void removeDocumentFromWindow(TabDocument* document) override { removed << document; }
    QWidget* hostWindowForSheet() const override { return window; }
    QList<TabDocument*> removed;
    QWidget* window = nullptr;
};

// A failed ASSERT leaves only this function and the calling test goes on, though it is marked as
// failed. The file is closed when the QFile goes out of scope, so the bytes are on disk when this
// returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(TabDocuments, UntitledQueryTabsAreNumberedForTheProcess)
{
    // The first names of this process: no other test of the program asks for one.
    EXPECT_EQ(SQLDocument::titleForUntitledDocument(), QStringLiteral("Untitled 1.sql"));
    // Asking for a title is enough to use up a number; no document has to be made.
    EXPECT_EQ(SQLDocument::titleForUntitledDocument(), QStringLiteral("Untitled 2.sql"));
    EXPECT_EQ(SQLDocument::titleForUntitledDocument(), QStringLiteral("Untitled 3.sql"));
}

TEST(TabDocuments, SaveNamesAndTheTitleAfterSaving)
{
    QTemporaryDir folder;
    SQLDocument document;
    document.setDisplayName(QStringLiteral("Untitled 2.sql"));
    EXPECT_EQ(document.proposedSaveName(), QStringLiteral("Untitled 2.sql"));
    document.setDisplayName(QStringLiteral("orders"));
    // The extension is added only where it is lacking: "Untitled 2.sql" above stays as it is,
    // "orders" becomes "orders.sql".
    EXPECT_EQ(document.proposedSaveName(), QStringLiteral("orders.sql"));

    TabViewController tab;
    tab.setTabModel(std::make_shared<TabModel>());
    document.setQueryTabViewController(&tab);
    const QString path = folder.filePath(QStringLiteral("report.sql"));
    writeFile(path, "SELECT 1;");
    // From here on the file's name replaces the display name "orders", both in the tab title and
    // in the name proposed for saving.
    document.setFilePath(path);
    EXPECT_EQ(document.tabTitle(), QStringLiteral("report.sql"));
    EXPECT_EQ(document.proposedSaveName(), QStringLiteral("report.sql"));
}

TEST(TabDocuments, QueryFilesLoadInTheirEncoding)
{
    QTemporaryDir folder;
    // The encoding is found from the bytes alone. In latin1.sql the byte e9 is followed by a
    // quote, which is not valid UTF-8, so the text is taken as Latin-1. The marks ef bb bf and ff
    // fe select UTF-8 and UTF-16 and do not appear in the text. The explicit length 6 is needed
    // because the UTF-16 bytes contain zeros, at which the array would otherwise end.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"utf8.sql", QByteArray("SELECT 'caf\xc3\xa9';"), QStringLiteral("SELECT 'café';")},
        {"latin1.sql", QByteArray("SELECT 'caf\xe9';"), QStringLiteral("SELECT 'café';")},
        {"bom.sql", QByteArray("\xef\xbb\xbfSELECT 1;"), QStringLiteral("SELECT 1;")},
        {"utf16.sql", QByteArray("\xff\xfeS\0;\0", 6), QStringLiteral("S;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.bytes);
        SQLDocument document;
        document.setFilePath(path);
        ASSERT_TRUE(document.loadQuery().has_value());
        EXPECT_EQ(*document.loadQuery(), c.text);
    }
    SQLDocument untitled;
    // No file yet is not an error: the optional holds an empty text. A path whose file is gone
    // gives no value at all, as checked below.
    EXPECT_EQ(untitled.loadQuery(), QString());
    SQLDocument missing;
    missing.setFilePath(folder.filePath(QStringLiteral("gone.sql")));
    EXPECT_FALSE(missing.loadQuery().has_value());
}

TEST(TabDocuments, AQueryDocumentAsksTheHostForAWindow)
{
    SQLDocument document;
    // Only the identity of the sender is compared, so an untyped pointer will do.
    const void* seen = nullptr;
    const auto token = VTNotificationCenter::defaultCenter().addObserver(
        SQLDocument::NeedWindowNotification, [&](const VTNotification& n) { seen = n.object; });
    document.makeWindowControllers();
    // The observer refers to the local variable above, while the notification centre outlives this
    // test, so it has to be removed before the test returns. The notification must arrive during
    // makeWindowControllers(), as no event loop runs in between.
    VTNotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(seen, &document);
}

TEST(TabDocuments, SheetsGoOnTheWorkspaceWindowAndClosingLeavesIt)
{
    Host host;
    QWidget workspace;
    host.window = &workspace;
    auto* document = new SQLDocument;
    EXPECT_NE(document->windowForSheet(), &workspace);
    // Setting the host is what makes its window the one for sheets; before that the document
    // answers with something else.
    document->setParentDocument(&host);
    EXPECT_EQ(document->windowForSheet(), &workspace);
    // Closing tells the host to drop the document but does not delete it, so the test still has
    // to.
    document->close();
    EXPECT_EQ(host.removed, QList<TabDocument*>{document});
    delete document;
}

TEST(TabDocuments, ADesignerDocumentIsNeverReadOrWritten)
{
    TableDesignerDocument document;
    VTError error;
    // Writing gives empty data and reading gives false, both with code -4. The refusal does not
    // depend on the path, which does not exist here.
    EXPECT_TRUE(document.dataOfType(QStringLiteral("TableDesignerDocument"), &error).isEmpty());
    EXPECT_EQ(error.code(), -4);
    VTError readError;
    EXPECT_FALSE(document.readFromURL(QStringLiteral("/nowhere"), QStringLiteral("TableDesignerDocument"), &readError));
    EXPECT_EQ(readError.code(), -4);
    EXPECT_EQ(readError.domain(), TableDesignerDocument::ErrorDomain);

    TableDesignerViewController designer;
    designer.setTabModel(std::make_shared<TabModel>());
    designer.tabModel()->setTitle(QStringLiteral("orders"));
    // The document takes its title from the tab model of its view controller, so "orders" is seen
    // without naming the document itself.
    document.setViewController(&designer);
    EXPECT_EQ(document.tabTitle(), QStringLiteral("orders"));
}

TEST(TabDocuments, ANewTabModelHasACloseButtonAndNoBadge)
{
    TabModel model;
    EXPECT_TRUE(model.hasCloseButton());
    EXPECT_EQ(model.title(), QStringLiteral("Untitled"));
    EXPECT_TRUE(model.icon().isNull());
    EXPECT_EQ(model.objectCount(), 0);
    EXPECT_FALSE(model.isProcessing());
    QStringList keys;
    // The signal carries the name of the property that changed. The two setters below must each
    // send it once, in the order of the calls.
    QObject::connect(&model, &TabModel::changed, [&](const QString& key) { keys << key; });
    model.setIsProcessing(true);
    model.setTitle(QStringLiteral("a"));
    EXPECT_EQ(keys, (QStringList{"isProcessing", "title"}));
}
