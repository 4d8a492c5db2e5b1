/*
 * Tests how colour themes are seeded from resource files, loaded, chosen, saved, duplicated,
 * deleted and restored. The fixture points the environment at a temporary home and removes the
 * user's theme folder, so a test usually writes its own files there, calls initializeAllThemes()
 * and then inspects allThemes(), the current theme or the files on disk. The loaded list and the
 * current theme are static state of CoderTheme, which is why the fixture clears the current theme
 * on both sides of a test. Expected values come from the resource files where possible, and from
 * literals where a default is being fixed.
 */
#include "CoderTheme.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The full key set of a theme file: twelve colours, two font entries, the name and the version.
// The order here is not alphabetical, so tests sort a copy before comparing it with the keys of a
// JSON object.
const QStringList AllKeys = {
    "displayName", "version", "commentColor", "functionColor", "schemaColor", "tableColor",
    "columnColor", "keywordColor", "stringColor", "numberColor", "variableColor", "plainTextColor",
    "backgroundColor", "selectionColor", "fontName", "fontSize",
};

// A file that cannot be opened, is not JSON or holds an array gives an empty object, so a test
// sees missing keys and fails on its own comparison.
QJsonObject readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A fatal assertion only leaves this helper. The calling test is marked as failed but goes on
    // running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

void writeObject(const QString& path, const QJsonObject& object)
{
    writeBytes(path, QJsonDocument(object).toJson());
}

QStringList resourceFileNames()
{
    QStringList names = QDir(CoderTheme::resourceThemesPath()).entryList(QDir::Files);
    names.sort();
    return names;
}

QStringList userFileNames()
{
    // Hidden files are listed too, so a stray dot file in the user's folder makes a comparison
    // with the resource names fail. Sorting both lists lets them be compared directly.
    QStringList names = QDir(CoderTheme::userThemesPath()).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// Equal names collapse in the set, so tests that care about the number of themes count the list
// instead.
QSet<QString> displayNames(const QList<CoderTheme::Pointer>& themes)
{
    QSet<QString> names;
    for (const CoderTheme::Pointer& theme : themes)
        names.insert(theme->displayName());
    return names;
}

// Returns the first loaded theme with exactly this name, case included, or null. It searches the
// list of the latest load, so a theme fetched before a reload is a different object from one
// fetched after it.
CoderTheme::Pointer themeNamed(const QString& name)
{
    for (const CoderTheme::Pointer& theme : CoderTheme::allThemes()) {
        if (theme->displayName() == name)
            return theme;
    }
    return nullptr;
}

} // namespace

// Every test gets a fresh home, so the program's data folder starts out empty.
class CoderThemeTest : public ::testing::Test
{
protected:
    // The order matters: the old values are saved before they are overwritten, and the path is
    // checked to lie in the temporary home before the folder is deleted. If the check fails, SetUp
    // returns and the recursive delete does not run.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_oldHome = qgetenv("HOME");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/.config")));
        ASSERT_TRUE(CoderTheme::userThemesPath().startsWith(m_home.path())) << CoderTheme::userThemesPath().toStdString();
        // The class loads itself on first use, which seeds the folder; start without it.
        CoderTheme::setCurrentTheme(nullptr);
        QDir(CoderTheme::userThemesPath()).removeRecursively();
    }

    void TearDown() override
    {
        // The current theme outlives a single test, so it is dropped here before the environment
        // goes back to the saved values.
        CoderTheme::setCurrentTheme(nullptr);
        qputenv("HOME", m_oldHome);
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }

    QString userFile(const QString& name) const { return CoderTheme::userThemesPath() + name; }

    // The temporary home is removed when the fixture object is destroyed, which is after TearDown,
    // so the files stay readable during a whole test.
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;
};

TEST_F(CoderThemeTest, ResourceThemesHaveTheSixteenKeysAndLowerCaseColours)
{
    const QStringList names = resourceFileNames();
    ASSERT_GE(names.size(), 2);
    EXPECT_TRUE(names.contains(QStringLiteral("Default.theme")));
    // Accepts a hash sign and exactly six lower-case hex digits: "#00ff7f" passes, while "#00FF7F"
    // and "#0f7" do not. Other tests compare these texts with QColor::name(), which also writes
    // lower case.
    static const QRegularExpression colorText(QStringLiteral("^#[0-9a-f]{6}$"));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject object = readObject(CoderTheme::resourceThemesPath() + name);
        QStringList keys = object.keys();
        keys.sort();
        QStringList expected = AllKeys;
        expected.sort();
        EXPECT_EQ(keys, expected);
        // Colours are picked by the suffix of the key, so the check needs no second list of colour
        // names.
        for (const QString& key : object.keys()) {
            if (key.endsWith(QStringLiteral("Color"))) {
                EXPECT_TRUE(colorText.match(object.value(key).toString()).hasMatch()) << key.toStdString();
            }
        }
        EXPECT_TRUE(object.value(QStringLiteral("version")).isDouble());
    }
}

TEST_F(CoderThemeTest, ThemesLiveInTheProgramsDataFolderNotInTheUsersDocuments)
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ASSERT_FALSE(dataFolder.isEmpty());
    EXPECT_EQ(CoderTheme::userThemesPath(), dataFolder + QStringLiteral("/Themes/"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_FALSE(CoderTheme::userThemesPath().startsWith(documents + QLatin1Char('/')))
        << CoderTheme::userThemesPath().toStdString();

    // Loading and saving are both run before the documents folder is looked at, so a folder
    // created only on writing would be noticed as well.
    CoderTheme::initializeAllThemes();
    CoderTheme::allThemes().first()->saveTheme();
    EXPECT_FALSE(QFileInfo::exists(documents + QStringLiteral("/Themes")));
    EXPECT_FALSE(QDir(dataFolder + QStringLiteral("/Themes")).isEmpty());
}

TEST_F(CoderThemeTest, FirstRunCreatesTheFolderAndCopiesEveryResourceTheme)
{
    // Asking for the path must not create the folder; otherwise the first run below would not
    // start from nothing.
    ASSERT_FALSE(QFileInfo::exists(CoderTheme::userThemesPath()));
    CoderTheme::initializeAllThemes();

    EXPECT_EQ(userFileNames(), resourceFileNames());
    // Bytes are compared rather than parsed objects, so a seeded file has to be a plain copy.
    // Reading and rewriting the JSON could change its layout and would fail here.
    for (const QString& name : resourceFileNames())
        EXPECT_EQ(readBytes(userFile(name)), readBytes(CoderTheme::resourceThemesPath() + name)) << name.toStdString();
    const QList<CoderTheme::Pointer> themes = CoderTheme::allThemes();
    EXPECT_EQ(themes.size(), resourceFileNames().size());
    EXPECT_TRUE(displayNames(themes).contains(QStringLiteral("Default")));
    for (const CoderTheme::Pointer& theme : themes)
        EXPECT_TRUE(theme->file().startsWith(CoderTheme::userThemesPath()));
    // The copies can be edited by the user.
    EXPECT_TRUE(QFileInfo(userFile(QStringLiteral("Default.theme"))).isWritable());
}

// A user's file is overwritten only if its version is lower than that of the resource file. With
// resource version 1, the versions 0 and 0.5 are replaced, while the equal version 1 and the
// higher 7 are kept.
TEST_F(CoderThemeTest, LoadingReplacesOnlyOlderUserCopies)
{
    struct Case
    {
        double userVersion;
        bool replaced;
    };
    const Case cases[] = {{0, true}, {0.5, true}, {1, false}, {7, false}};
    const QJsonObject resource = readObject(CoderTheme::resourceThemesPath() + QStringLiteral("Default.theme"));
    const double resourceVersion = resource.value(QStringLiteral("version")).toDouble();
    // The case table is written for resource version 1. Raising the version in Default.theme stops
    // the test here, as a sign that the table has to be adapted.
    ASSERT_EQ(resourceVersion, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userVersion);
        QDir().mkpath(CoderTheme::userThemesPath());
        QJsonObject changed = resource;
        changed.insert(QStringLiteral("version"), c.userVersion);
        // Marks the user's copy. If "#123456" is still there after loading, the file was kept; if
        // the resource's colour is back, it was replaced.
        changed.insert(QStringLiteral("keywordColor"), QStringLiteral("#123456"));
        // The folder is shared by the rounds, so each one overwrites the file left by the round
        // before.
        writeObject(userFile(QStringLiteral("Default.theme")), changed);

        CoderTheme::initializeAllThemes();

        const CoderTheme::Pointer theme = themeNamed(QStringLiteral("Default"));
        ASSERT_TRUE(theme);
        EXPECT_EQ(theme->keywordColor().name(),
                  c.replaced ? resource.value(QStringLiteral("keywordColor")).toString() : QStringLiteral("#123456"));
        EXPECT_EQ(theme->version(), c.replaced ? resourceVersion : c.userVersion);
    }
}

// The schema colour is taken from the resource theme with the same display name if the user's file
// has black or no value for it. The file is called Custom.theme while its display name is
// "Default", which shows that the display name decides and not the file name. A theme named "Mine"
// has no counterpart and stays black.
TEST_F(CoderThemeTest, BlackOrMissingSchemaColourFallsBackToTheResourceTheme)
{
    struct Case
    {
        const char* name;
        QJsonValue schemaColor; // undefined: key left out
        QString displayName;
        QString expected; // empty: the resource theme's schema colour
    };
    const QString resourceSchema = readObject(CoderTheme::resourceThemesPath() + QStringLiteral("Default.theme"))
                                       .value(QStringLiteral("schemaColor"))
                                       .toString();
    const Case cases[] = {
        {"black", QStringLiteral("#000000"), QStringLiteral("Default"), QString()},
        {"missing", QJsonValue(QJsonValue::Undefined), QStringLiteral("Default"), QString()},
        {"own colour", QStringLiteral("#010203"), QStringLiteral("Default"), QStringLiteral("#010203")},
        {"no resource of that name", QStringLiteral("#000000"), QStringLiteral("Mine"), QStringLiteral("#000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(CoderTheme::userThemesPath());
        QJsonObject object = readObject(CoderTheme::resourceThemesPath() + QStringLiteral("Default.theme"));
        object.insert(QStringLiteral("displayName"), c.displayName);
        object.insert(QStringLiteral("keywordColor"), QStringLiteral("#abcdef"));
        // Removed first and put back only if the case has a value, so the undefined case really
        // leaves the key out of the file.
        object.remove(QStringLiteral("schemaColor"));
        if (!c.schemaColor.isUndefined())
            object.insert(QStringLiteral("schemaColor"), c.schemaColor);
        const QString path = userFile(QStringLiteral("Custom.theme"));
        writeObject(path, object);
        // Taken before loading, for the byte comparison at the end of the round.
        const QByteArray written = readBytes(path);

        CoderTheme::initializeAllThemes();

        CoderTheme::Pointer found;
        // Searched by file, because loading also seeds Default.theme and two themes can then share
        // the display name "Default".
        for (const CoderTheme::Pointer& theme : CoderTheme::allThemes()) {
            if (theme->file().endsWith(QStringLiteral("/Custom.theme")))
                found = theme;
        }
        ASSERT_TRUE(found);
        // An empty expectation stands for the resource's schema colour. For "#010203", which is
        // nearly black but not black, the user's own value must survive.
        EXPECT_EQ(found->schemaColor().name(), c.expected.isEmpty() ? resourceSchema : c.expected);
        // The fallback is never written back.
        EXPECT_EQ(readBytes(path), written);
    }
}

TEST_F(CoderThemeTest, DotFilesAndUnusableFilesAreSkipped)
{
    QDir().mkpath(CoderTheme::userThemesPath());
    QJsonObject object = readObject(CoderTheme::resourceThemesPath() + QStringLiteral("Default.theme"));
    object.insert(QStringLiteral("displayName"), QStringLiteral("Hidden"));
    // The content is a complete theme, so the leading dot is the only thing that can keep it out
    // of the list.
    writeObject(userFile(QStringLiteral(".Hidden.theme")), object);
    // Three kinds of unusable content: text that does not parse, valid JSON that is not an object,
    // and a file with no bytes. None of them may end the loading of the others.
    writeBytes(userFile(QStringLiteral("broken.theme")), "{ not json");
    writeBytes(userFile(QStringLiteral("array.theme")), "[1, 2]");
    writeBytes(userFile(QStringLiteral("empty.theme")), "");
    object.insert(QStringLiteral("displayName"), QStringLiteral("Visible"));
    writeObject(userFile(QStringLiteral("visible.theme")), object);

    CoderTheme::initializeAllThemes();

    const QSet<QString> names = displayNames(CoderTheme::allThemes());
    EXPECT_FALSE(names.contains(QStringLiteral("Hidden")));
    EXPECT_TRUE(names.contains(QStringLiteral("Visible")));
    // Only visible.theme adds to the seeded themes. The total also catches an unusable file loaded
    // under an empty name, which the name checks above would miss.
    EXPECT_EQ(CoderTheme::allThemes().size(), resourceFileNames().size() + 1);
}

TEST_F(CoderThemeTest, EveryLoadMakesNewThemeObjects)
{
    CoderTheme::initializeAllThemes();
    const CoderTheme::Pointer before = themeNamed(QStringLiteral("Default"));
    CoderTheme::setCurrentTheme(before);
    CoderTheme::initializeAllThemes();
    const CoderTheme::Pointer after = themeNamed(QStringLiteral("Default"));
    // Both objects carry the name "Default", so the addresses are compared. The current theme
    // stays the old object after a reload and is not swapped for its new counterpart of the same
    // name.
    EXPECT_NE(before.get(), after.get());
    EXPECT_EQ(CoderTheme::currentTheme().get(), before.get());
}

TEST_F(CoderThemeTest, CurrentThemeIsFoundIgnoringCase)
{
    CoderTheme::initializeAllThemes();
    // Kept to compare objects later. Since each load makes new objects, the pointer checks below
    // also show that choosing a theme by name does not reload the list.
    const QList<CoderTheme::Pointer> themes = CoderTheme::allThemes();
    ASSERT_GE(themes.size(), 2);

    CoderTheme::initializeWithThemeName(QStringLiteral("mIdNiGhT"));
    ASSERT_TRUE(CoderTheme::currentTheme());
    EXPECT_EQ(CoderTheme::currentTheme()->displayName(), QStringLiteral("Midnight"));

    // A name that matches nothing leaves the current theme in force.
    CoderTheme::initializeWithThemeName(QStringLiteral("No such theme"));
    EXPECT_EQ(CoderTheme::currentTheme()->displayName(), QStringLiteral("Midnight"));

    // No name: the first loaded theme.
    CoderTheme::initializeWithThemeName(QString());
    EXPECT_EQ(CoderTheme::currentTheme().get(), themes.first().get());

    // At start-up nothing is current, so an unknown name gives the first theme too.
    CoderTheme::setCurrentTheme(nullptr);
    CoderTheme::initializeWithThemeName(QStringLiteral("No such theme"));
    EXPECT_EQ(CoderTheme::currentTheme().get(), themes.first().get());
}

TEST_F(CoderThemeTest, SetCurrentThemeKeepsAnyObject)
{
    // This theme was never saved or loaded, so it is in no list. It can become current all the
    // same.
    const CoderTheme::Pointer theme = CoderTheme::newDefaultTheme(QStringLiteral("Loose"));
    CoderTheme::setCurrentTheme(theme);
    EXPECT_EQ(CoderTheme::currentTheme().get(), theme.get());
}

// The two row themes differ in their plain text colour, white for a selected row and black
// otherwise. The other values checked here are the same for both, including a fully transparent
// background.
TEST_F(CoderThemeTest, TableRowThemes)
{
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        const CoderTheme::Pointer theme = CoderTheme::tableRowTheme(selected);
        ASSERT_TRUE(theme);
        EXPECT_EQ(theme->plainTextColor(), selected ? QColor(Qt::white) : QColor(Qt::black));
        EXPECT_EQ(theme->backgroundColor().alpha(), 0);
        ASSERT_TRUE(theme->font());
        // QFont::family() gives the requested family, not the one the system picks as a
        // substitute, so this holds on machines without that font.
        EXPECT_EQ(theme->font()->family(), QStringLiteral("Monaco"));
        EXPECT_EQ(theme->font()->pointSizeF(), 13);
        EXPECT_EQ(theme->keywordColor().name(), QStringLiteral("#1c00cf"));
        EXPECT_EQ(theme->commentColor().name(), QStringLiteral("#007400"));
        EXPECT_TRUE(theme->displayName().isEmpty());
        // An invalid colour means that no selection colour was set, which is different from black.
        EXPECT_FALSE(theme->selectionColor().isValid());
        EXPECT_EQ(theme->version(), 1);
    }
    // Changing one of them must not affect the other, so they may not be the same object.
    EXPECT_NE(CoderTheme::tableRowTheme(true).get(), CoderTheme::tableRowTheme(false).get());
}

TEST_F(CoderThemeTest, NewThemeSavedAtOnceHasExactlyTheSixteenKeys)
{
    const CoderTheme::Pointer theme = CoderTheme::newDefaultTheme(QStringLiteral("Fresh"));
    // A new theme has no path until saveTheme() picks one. The checks below read file() again
    // after saving for that reason.
    EXPECT_TRUE(theme->file().isEmpty());
    theme->saveTheme();

    const QFileInfo info(theme->file());
    EXPECT_EQ(info.absolutePath() + QLatin1Char('/'), CoderTheme::userThemesPath());
    // The name is made of 36 lower-case hex digits and hyphens, the length of a UUID without
    // braces, followed by ".theme". It does not depend on the display name, so two themes called
    // "Fresh" need not share a file.
    static const QRegularExpression uniqueName(QStringLiteral("^[0-9a-f-]{36}\\.theme$"));
    EXPECT_TRUE(uniqueName.match(info.fileName()).hasMatch()) << info.fileName().toStdString();

    const QJsonObject object = readObject(theme->file());
    QStringList keys = object.keys();
    keys.sort();
    QStringList expected = AllKeys;
    expected.sort();
    EXPECT_EQ(keys, expected);
    for (const QString& key : AllKeys) {
        SCOPED_TRACE(key.toStdString());
        if (!key.endsWith(QStringLiteral("Color")))
            continue;
        // New themes start with a white background, a mid-grey selection and black for the other
        // ten colours.
        const QString expectedText = key == QStringLiteral("backgroundColor") ? QStringLiteral("#ffffff")
                                 : key == QStringLiteral("selectionColor") ? QStringLiteral("#7f7f7f")
                                                                            : QStringLiteral("#000000");
        EXPECT_EQ(object.value(key).toString(), expectedText);
    }
    EXPECT_EQ(object.value(QStringLiteral("displayName")).toString(), QStringLiteral("Fresh"));
    EXPECT_EQ(object.value(QStringLiteral("fontName")).toString(), QStringLiteral("Monaco"));
    EXPECT_EQ(object.value(QStringLiteral("fontSize")).toDouble(), 13);
    EXPECT_EQ(object.value(QStringLiteral("version")).toDouble(), 1);
    // Written pretty-printed, one key a line.
    EXPECT_GE(readBytes(theme->file()).count('\n'), 16);

    // Saving again rewrites the same file.
    const QString file = theme->file();
    theme->setKeywordColor(QColor(0x12, 0xab, 0xef));
    theme->saveTheme();
    EXPECT_EQ(theme->file(), file);
    EXPECT_EQ(readObject(file).value(QStringLiteral("keywordColor")).toString(), QStringLiteral("#12abef"));
}

// Each colour gets a value of its own, so two keys mixed up in writing or reading show up as a
// mismatch. The version 4 and the background (255, 255, 254) differ from the defaults 1 and white,
// so a field that was not stored cannot pass by chance.
TEST_F(CoderThemeTest, SavedThemeReadsBackWithTheSameFields)
{
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    auto theme = CoderTheme::newDefaultTheme(QStringLiteral("Round trip"));
    theme->setVersion(4);
    theme->setCommentColor(QColor(1, 2, 3));
    theme->setFunctionColor(QColor(4, 5, 6));
    theme->setSchemaColor(QColor(7, 8, 9));
    theme->setTableNameColor(QColor(10, 11, 12));
    theme->setColumnNameColor(QColor(13, 14, 15));
    theme->setStringColor(QColor(16, 17, 18));
    theme->setNumberColor(QColor(19, 20, 21));
    theme->setVariableColor(QColor(22, 23, 24));
    theme->setKeywordColor(QColor(250, 251, 252));
    theme->setPlainTextColor(QColor(0xab, 0xcd, 0xef));
    theme->setBackgroundColor(QColor(255, 255, 254));
    theme->setSelectionColor(QColor(128, 129, 130));
    // An installed family is needed, because reading drops a font whose family is unknown. The
    // size 11.5 shows that fractions of a point survive the file.
    QFont font(families.first());
    font.setPointSizeF(11.5);
    theme->setFont(font);
    theme->saveTheme();

    // Reads the one file directly, without loading the folder or touching the list of themes.
    const CoderTheme::Pointer read = CoderTheme::themeFromPath(theme->file());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->file(), theme->file());
    EXPECT_EQ(read->displayName(), theme->displayName());
    EXPECT_EQ(read->version(), 4);
    EXPECT_EQ(read->commentColor(), theme->commentColor());
    EXPECT_EQ(read->functionColor(), theme->functionColor());
    EXPECT_EQ(read->schemaColor(), theme->schemaColor());
    EXPECT_EQ(read->tableNameColor(), theme->tableNameColor());
    EXPECT_EQ(read->columnNameColor(), theme->columnNameColor());
    EXPECT_EQ(read->stringColor(), theme->stringColor());
    EXPECT_EQ(read->numberColor(), theme->numberColor());
    EXPECT_EQ(read->variableColor(), theme->variableColor());
    EXPECT_EQ(read->keywordColor(), theme->keywordColor());
    EXPECT_EQ(read->plainTextColor(), theme->plainTextColor());
    EXPECT_EQ(read->backgroundColor(), theme->backgroundColor());
    EXPECT_EQ(read->selectionColor(), theme->selectionColor());
    ASSERT_TRUE(read->font());
    EXPECT_EQ(read->font()->family(), families.first());
    EXPECT_EQ(read->font()->pointSizeF(), 11.5);
    EXPECT_EQ(readObject(theme->file()).value(QStringLiteral("plainTextColor")).toString(), QStringLiteral("#abcdef"));
}

TEST_F(CoderThemeTest, ReadingFillsMissingColoursWithBlackAndDropsUnknownFonts)
{
    QDir().mkpath(CoderTheme::userThemesPath());
    const QString path = userFile(QStringLiteral("sparse.theme"));
    // The colour has no hash sign and upper-case digits but must still be read as (0xab, 0xcd,
    // 0xef). The other colours are left out on purpose.
    writeBytes(path, R"({"displayName": "Sparse", "version": 2, "keywordColor": "ABCDEF",
                         "fontName": "No Such Font Family 4711", "fontSize": 12})");
    const CoderTheme::Pointer theme = CoderTheme::themeFromPath(path);
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->keywordColor(), QColor(0xab, 0xcd, 0xef));
    EXPECT_EQ(theme->commentColor(), QColor(Qt::black));
    // A missing background becomes black when a file is read, although a new theme starts with
    // white.
    EXPECT_EQ(theme->backgroundColor(), QColor(Qt::black));
    // The font is dropped as a whole when its family is unknown, even though the file gives a
    // usable size.
    EXPECT_FALSE(theme->font());
    EXPECT_EQ(theme->version(), 2);

    // A path without a file gives a null theme, so callers have to check the result.
    EXPECT_FALSE(CoderTheme::themeFromPath(userFile(QStringLiteral("missing.theme"))));
}

TEST_F(CoderThemeTest, DuplicateIsVersionOneWithoutAFile)
{
    CoderTheme::initializeAllThemes();
    const CoderTheme::Pointer original = themeNamed(QStringLiteral("Midnight"));
    ASSERT_TRUE(original);
    // Set to something other than 1, so that a duplicate which merely copied the version would be
    // found.
    original->setVersion(3);

    const CoderTheme::Pointer duplicate = original->duplicateTheme(QStringLiteral("Midnight copy"));
    EXPECT_EQ(duplicate->displayName(), QStringLiteral("Midnight copy"));
    EXPECT_EQ(duplicate->version(), 1);
    EXPECT_TRUE(duplicate->file().isEmpty());
    EXPECT_EQ(duplicate->keywordColor(), original->keywordColor());
    EXPECT_EQ(duplicate->backgroundColor(), original->backgroundColor());
    EXPECT_EQ(duplicate->selectionColor(), original->selectionColor());
    EXPECT_EQ(duplicate->schemaColor(), original->schemaColor());
    EXPECT_EQ(duplicate->font(), original->font());

    // A plain copy keeps the display name but, like a duplicate, starts again at version 1.
    const CoderTheme::Pointer copy = original->copy();
    EXPECT_EQ(copy->displayName(), original->displayName());
    EXPECT_EQ(copy->version(), 1);

    // Saving must give the duplicate a file of its own. With an inherited path it would overwrite
    // the original. The reload then shows that the new file is found as a theme.
    duplicate->saveTheme();
    EXPECT_FALSE(duplicate->file().isEmpty());
    EXPECT_NE(duplicate->file(), original->file());
    CoderTheme::initializeAllThemes();
    EXPECT_TRUE(themeNamed(QStringLiteral("Midnight copy")));
}

TEST_F(CoderThemeTest, DeletingRemovesOnlyASavedThemesFile)
{
    CoderTheme::initializeAllThemes();
    const QStringList before = userFileNames();
    // A theme that was never saved has an empty path. Deleting it must leave the folder as it was.
    CoderTheme::newDefaultTheme(QStringLiteral("Never saved"))->deleteTheme();
    EXPECT_EQ(userFileNames(), before);

    const CoderTheme::Pointer saved = CoderTheme::newDefaultTheme(QStringLiteral("Saved"));
    saved->saveTheme();
    ASSERT_TRUE(QFileInfo::exists(saved->file()));
    saved->deleteTheme();
    EXPECT_FALSE(QFileInfo::exists(saved->file()));
    // The listing finds a leftover file even if file() no longer names the old path after the
    // deletion.
    EXPECT_EQ(userFileNames(), before);
}

TEST_F(CoderThemeTest, RestoringBringsBackTheResourceThemesUnchanged)
{
    CoderTheme::initializeAllThemes();
    CoderTheme::newDefaultTheme(QStringLiteral("Mine"))->saveTheme();
    const CoderTheme::Pointer changed = themeNamed(QStringLiteral("Default"));
    changed->setKeywordColor(QColor(1, 1, 1));
    // Version 9 is higher than the resource's, so ordinary loading would keep this file. Restoring
    // has to overwrite it regardless of the version.
    changed->setVersion(9);
    changed->saveTheme();
    // A hidden file that is not a theme. It must go as well, which is seen because userFileNames()
    // lists hidden files.
    writeBytes(userFile(QStringLiteral(".notes")), "x");
    CoderTheme::initializeWithThemeName(QStringLiteral("Midnight"));
    const CoderTheme::Pointer current = CoderTheme::currentTheme();

    CoderTheme::restoreThemesToDefault();

    EXPECT_EQ(userFileNames(), resourceFileNames());
    for (const QString& name : resourceFileNames())
        EXPECT_EQ(readBytes(userFile(name)), readBytes(CoderTheme::resourceThemesPath() + name)) << name.toStdString();
    EXPECT_FALSE(displayNames(CoderTheme::allThemes()).contains(QStringLiteral("Mine")));
    // Restoring renews the files and the list but leaves the current theme object in place, so a
    // caller that wants the restored values has to choose a theme again.
    EXPECT_EQ(CoderTheme::currentTheme().get(), current.get());
}

// Colours count as equal by what they show, not by how they were specified: black given as RGB,
// HSV or CMYK is the same. Opacity counts, so black with alpha 128 differs from opaque black, and
// an invalid colour is not equal to black although its components are zero.
TEST_F(CoderThemeTest, ColourEquality)
{
    struct Case
    {
        QColor a;
        QColor b;
        bool equal;
    };
    const Case cases[] = {
        {QColor(Qt::black), QColor::fromRgbF(0, 0, 0), true},
        {QColor::fromHsv(0, 0, 0), QColor(Qt::black), true},
        {QColor::fromCmykF(0, 0, 0, 1), QColor(Qt::black), true},
        {QColor(1, 0, 0), QColor(Qt::black), false},
        {QColor(0, 0, 0, 128), QColor(Qt::black), false},
        {QColor(), QColor(Qt::black), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.name(QColor::HexArgb).toStdString() + " " + c.b.name(QColor::HexArgb).toStdString());
        EXPECT_EQ(CoderTheme::isEqualToColor(c.a, c.b), c.equal);
    }
}
