/*
 * Compares the reported user name with the output of id -un, a child process that runs as the same
 * user, and checks the shared helper's identity and its flag.
 */
#include "SystemTestSupport.h"
#include "VTOSXHelper.h"

#include <QProcess>

TEST(OSXHelper, UsernameIsTheUserOfTheProcessAndTheFlagIsOff)
{
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    ASSERT_TRUE(id.waitForFinished());
    const QString expected = QString::fromUtf8(id.readAllStandardOutput()).trimmed();

    EXPECT_EQ(VTOSXHelper::getUsername(), expected);
    VTOSXHelper& helper = VTOSXHelper::sharedInstance();
    EXPECT_EQ(&helper, &VTOSXHelper::sharedInstance());
    EXPECT_EQ(helper.currentUsername(), expected);
    EXPECT_FALSE(helper.yosemiteHackFix());
}
