/*
 * Loads colour themes from JSON files, keeps them in one process-wide state and writes edited ones
 * back. A load first brings the user's folder up to date from the themes built into the
 * application, then builds the list from the user's folder alone. The first request for the list
 * or a theme triggers that load, and theme names given earlier wait in a queue until it is done.
 * Themes are handed out as shared pointers, so a change made through one holder is seen by the
 * others, but it reaches disk when the theme is saved.
 */
#include "CoderTheme.h"

#include <utility>

#include "NSColorHex.h"
#include "VTFormat.h"
#include "VTLogHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace {

struct ClassState
{
    // Set at the start of `initialize`, before the load, so that a check made during the load does
    // not start a second one.
    bool initialized = false;
    // Themes named before the list was loaded, to choose from in order once it is.
    QStringList pendingNames;
    // In the order the folder listing gave, which is unsorted; the first entry is the fallback
    // choice.
    QList<CoderTheme::Pointer> allThemes;
    // Null until a theme is chosen. A reload replaces `allThemes` but not this pointer, so it
    // keeps the earlier object until another choice is made.
    CoderTheme::Pointer currentTheme;
    CoderTheme::Pointer tableRowTheme;
    CoderTheme::Pointer tableRowThemeSelected;
};

ClassState& state()
{
    // Built on the first call, so it does not depend on the initialization order of other static
    // objects.
    static ClassState s;
    return s;
}

// The class sets itself up on its first use, as the editors expect a loaded list.
void ensureInitialized()
{
    if (!state().initialized)
        CoderTheme::initialize();
}

// Black stands in for a key that is absent; a key that is present goes through the hex parser.
QColor colorForKey(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    return value.isValid() ? Hex::colorFromHexadecimalValue(value.toString()) : QColor(Qt::black);
}

// Colours that cannot be written (a theme without a selection colour) are saved as black,
// which is what reading a missing key gives back.
QString colorText(const QColor& color)
{
    const QString text = Hex::hexadecimalValue(color);
    return text.isNull() ? QStringLiteral("#000000") : text;
}

QStringList folderListing(const QString& path)
{
    // Gives bare file names, so callers put the folder in front. Hidden files are included and
    // must be filtered by the caller where unwanted.
    return QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
}

} // namespace

// Leaves `m_file` out, so the first save of a copy makes a new file instead of overwriting the
// source's file.
CoderTheme::Pointer CoderTheme::copy() const
{
    auto theme = std::make_shared<CoderTheme>();
    theme->m_displayName = m_displayName;
    theme->m_plainTextColor = m_plainTextColor;
    theme->m_commentColor = m_commentColor;
    theme->m_functionColor = m_functionColor;
    theme->m_schemaColor = m_schemaColor;
    theme->m_tableNameColor = m_tableNameColor;
    theme->m_columnNameColor = m_columnNameColor;
    theme->m_stringColor = m_stringColor;
    theme->m_numberColor = m_numberColor;
    theme->m_variableColor = m_variableColor;
    theme->m_keywordColor = m_keywordColor;
    theme->m_backgroundColor = m_backgroundColor;
    theme->m_selectionColor = m_selectionColor;
    theme->m_font = m_font;
    // Not taken from the source: copying a theme of version 3 gives version 1.
    theme->m_version = 1;
    return theme;
}

CoderTheme::Pointer CoderTheme::duplicateTheme(const QString& name) const
{
    Pointer theme = copy();
    theme->m_displayName = name;
    return theme;
}

CoderTheme::Pointer CoderTheme::initThemeFromDictionary(const QVariantMap& dictionary)
{
    auto theme = std::make_shared<CoderTheme>();
    theme->m_displayName = dictionary.value(QStringLiteral("displayName")).toString();
    // A missing version reads as 0, which is older than any positive version in the application's
    // own themes.
    theme->m_version = dictionary.value(QStringLiteral("version")).toDouble();
    theme->m_commentColor = colorForKey(dictionary, QStringLiteral("commentColor"));
    theme->m_functionColor = colorForKey(dictionary, QStringLiteral("functionColor"));
    theme->m_schemaColor = colorForKey(dictionary, QStringLiteral("schemaColor"));
    // The keys are the file format and differ from the member names here and for the column
    // colour. `dictionary` must write the same keys, or saved colours come back black.
    theme->m_tableNameColor = colorForKey(dictionary, QStringLiteral("tableColor"));
    theme->m_columnNameColor = colorForKey(dictionary, QStringLiteral("columnColor"));
    theme->m_keywordColor = colorForKey(dictionary, QStringLiteral("keywordColor"));
    theme->m_stringColor = colorForKey(dictionary, QStringLiteral("stringColor"));
    theme->m_numberColor = colorForKey(dictionary, QStringLiteral("numberColor"));
    theme->m_variableColor = colorForKey(dictionary, QStringLiteral("variableColor"));
    theme->m_plainTextColor = colorForKey(dictionary, QStringLiteral("plainTextColor"));
    theme->m_backgroundColor = colorForKey(dictionary, QStringLiteral("backgroundColor"));
    theme->m_selectionColor = colorForKey(dictionary, QStringLiteral("selectionColor"));
    const QString fontName = dictionary.value(QStringLiteral("fontName")).toString();
    // A family that is not installed leaves the theme without a font instead of letting Qt
    // substitute another one.
    if (!fontName.isEmpty() && QFontDatabase::hasFamily(fontName)) {
        QFont font(fontName);
        font.setPointSizeF(dictionary.value(QStringLiteral("fontSize")).toDouble());
        theme->m_font = font;
    }
    return theme;
}

QVariantMap CoderTheme::dictionary() const
{
    // A theme without a font is saved with an empty name and size 0, which reads back as
    // a theme without a font.
    return {
        {QStringLiteral("displayName"), m_displayName},
        {QStringLiteral("version"), m_version},
        {QStringLiteral("commentColor"), colorText(m_commentColor)},
        {QStringLiteral("functionColor"), colorText(m_functionColor)},
        {QStringLiteral("schemaColor"), colorText(m_schemaColor)},
        {QStringLiteral("tableColor"), colorText(m_tableNameColor)},
        {QStringLiteral("columnColor"), colorText(m_columnNameColor)},
        {QStringLiteral("keywordColor"), colorText(m_keywordColor)},
        {QStringLiteral("stringColor"), colorText(m_stringColor)},
        {QStringLiteral("numberColor"), colorText(m_numberColor)},
        {QStringLiteral("variableColor"), colorText(m_variableColor)},
        {QStringLiteral("plainTextColor"), colorText(m_plainTextColor)},
        {QStringLiteral("backgroundColor"), colorText(m_backgroundColor)},
        {QStringLiteral("selectionColor"), colorText(m_selectionColor)},
        {QStringLiteral("fontName"), m_font ? m_font->family() : QString()},
        {QStringLiteral("fontSize"), m_font ? m_font->pointSizeF() : 0.0},
    };
}

void CoderTheme::saveTheme()
{
    const QVariantMap object = dictionary();
    // A theme that has no file yet gets one under a random unique name, so themes with equal
    // display names do not collide. Later saves reuse that path.
    if (m_file.isEmpty()) {
        QDir().mkpath(userThemesPath());
        m_file = vtFormat("%@%@.theme", userThemesPath(), QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    // The data goes to a temporary file that replaces the target on commit, so a failed write
    // leaves the previous file intact.
    QSaveFile output(m_file);
    if (!output.open(QIODevice::WriteOnly))
        return;
    output.write(QJsonDocument::fromVariant(object).toJson(QJsonDocument::Indented));
    output.commit();
}

void CoderTheme::deleteTheme()
{
    // A theme that was never saved has no file to remove. The object and the loaded list stay as
    // they are; a reload is what drops the theme from the list.
    if (!m_file.isEmpty())
        QFile::remove(m_file);
}

void CoderTheme::initialize()
{
    state().initialized = true;
    initializeAllThemes();
    initializeDefaultThemes();
    // Names are tried in the order they came, so the last one that matches wins: with "A" then "B"
    // queued, B is chosen if it exists, else A stays. The queue is emptied before the loop runs.
    for (const QString& name : std::exchange(state().pendingNames, {}))
        chooseThemeNamed(name);
}

// Builds the two table row themes in code; they belong to no file and do not appear in
// `allThemes`.
void CoderTheme::initializeDefaultThemes()
{
    auto theme = std::make_shared<CoderTheme>();
    theme->m_backgroundColor = QColor(Qt::transparent);
    theme->m_plainTextColor = QColor(Qt::black);
    theme->m_commentColor = QColor(0x00, 0x74, 0x00);
    theme->m_functionColor = QColor(0xff, 0x25, 0x2e);
    theme->m_keywordColor = QColor(0x1c, 0x00, 0xcf);
    theme->m_stringColor = QColor(0xc4, 0x1a, 0x16);
    theme->m_numberColor = QColor(0xaa, 0x0d, 0x91);
    theme->m_variableColor = QColor(0xf0, 0x79, 0x0b);
    theme->m_tableNameColor = QColor(0x83, 0x6c, 0x28);
    theme->m_columnNameColor = QColor(0x28, 0x6c, 0x83);
    theme->m_schemaColor = QColor();
    theme->m_selectionColor = QColor();
    theme->m_font = QFont(QStringLiteral("Monaco"), 13);
    // The selected variant differs in its plain text colour alone. Changes to the other colours
    // must come before this copy to reach both.
    Pointer selected = theme->copy();
    selected->m_plainTextColor = QColor(Qt::white);
    state().tableRowTheme = theme;
    state().tableRowThemeSelected = selected;
}

void CoderTheme::initializeWithThemeName(const QString& name)
{
    // Before the list is loaded, the name is kept and chosen when something first asks for a
    // theme: the launch names the theme in force before any window needs its colours.
    if (!state().initialized) {
        state().pendingNames.append(name);
        return;
    }
    chooseThemeNamed(name);
}

// An empty name picks the first theme. Otherwise the first match wins, ignoring letter case, so
// "dark" finds "Dark". An unknown name keeps the current theme, or falls back to the first if
// there is none; with an empty list nothing changes.
void CoderTheme::chooseThemeNamed(const QString& name)
{
    ClassState& s = state();
    if (name.isEmpty() && !s.allThemes.isEmpty())
        s.currentTheme = s.allThemes.first();
    for (const Pointer& theme : std::as_const(s.allThemes)) {
        if (name.isEmpty())
            break;
        if (theme->displayName().compare(name, Qt::CaseInsensitive) == 0) {
            s.currentTheme = theme;
            break;
        }
    }
    if (!s.currentTheme && !s.allThemes.isEmpty())
        s.currentTheme = s.allThemes.first();
}

QList<CoderTheme::Pointer> CoderTheme::allThemes()
{
    // The caller gets its own list but the same theme objects: adding or removing entries has no
    // effect here, while changing a colour does.
    ensureInitialized();
    return state().allThemes;
}

void CoderTheme::initializeAllThemes()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Initialize themes"));
    const QString userPath = userThemesPath();
    const QString resourcePath = resourceThemesPath();
    QDir().mkpath(userPath);

    QHash<QString, Pointer> resourceThemes;
    for (const QString& entry : folderListing(resourcePath)) {
        const Pointer resourceTheme = themeFromPath(resourcePath + entry);
        if (!resourceTheme)
            continue;
        // Keyed by display name, unlike the file comparison below, which goes by file name. The
        // schema colour lookup in the second pass relies on this.
        resourceThemes.insert(resourceTheme->displayName(), resourceTheme);
        const QString userFile = userPath + entry;
        const Pointer userTheme = themeFromPath(userFile);
        // With user version 1 and resource version 2 the user's file is removed, so that the copy
        // below can take its place; `QFile::copy` does not overwrite. With equal versions the
        // user's file stays, edits included.
        if (userTheme && userTheme->version() < resourceTheme->version())
            QFile::remove(userFile);
        // Covers files that are new, just removed as outdated, or deleted earlier. A user file
        // that exists but cannot be read as a theme is left alone here and skipped in the second
        // pass.
        if (!QFileInfo::exists(userFile)) {
            // Resource files are read-only; the user's copy must be editable.
            if (QFile::copy(resourcePath + entry, userFile))
                QFile::setPermissions(userFile, QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    QList<Pointer> themes;
    for (const QString& entry : folderListing(userPath)) {
        // The listing includes hidden files, and those are not themes.
        if (entry.startsWith(QLatin1Char('.')))
            continue;
        const Pointer theme = themeFromPath(userPath + entry);
        if (!theme)
            continue;
        // Themes saved before schema names had a colour of their own read as black.
        if (isEqualToColor(theme->schemaColor(), QColor(Qt::black))) {
            // Changes the loaded object, not its file. A theme whose display name matches no
            // built-in one keeps black.
            if (const Pointer resourceTheme = resourceThemes.value(theme->displayName()))
                theme->setSchemaColor(resourceTheme->schemaColor());
        }
        themes.append(theme);
    }
    state().allThemes = themes;
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Finished initialize themes."));
}

void CoderTheme::restoreThemesToDefault()
{
    // Removes the whole folder, including themes the user created. The load that follows creates
    // it again and fills it from the resources. The current theme is not chosen anew.
    QDir(userThemesPath()).removeRecursively();
    initializeAllThemes();
}

QString CoderTheme::userThemesPath()
{
    // Themes are the program's own data: they live with it, never among the user's documents.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Themes/");
}

QString CoderTheme::resourceThemesPath()
{
    // A path in Qt's resource system. Like the user path it ends in a slash, because callers
    // append file names directly.
    return QStringLiteral(":/Themes/");
}

CoderTheme::Pointer CoderTheme::currentTheme()
{
    // The result can still be null after loading, when no theme was chosen or none was found.
    ensureInitialized();
    return state().currentTheme;
}

CoderTheme::Pointer CoderTheme::tableRowTheme(bool selected)
{
    ensureInitialized();
    return selected ? state().tableRowThemeSelected : state().tableRowTheme;
}

void CoderTheme::setCurrentTheme(const Pointer& theme)
{
    // Loading first matters: a later load would work through the queued names and could replace
    // the theme set here.
    ensureInitialized();
    state().currentTheme = theme;
}

// The result has no file and is not in the list; it is up to the caller to add and save it.
CoderTheme::Pointer CoderTheme::newDefaultTheme(const QString& name)
{
    auto theme = std::make_shared<CoderTheme>();
    theme->m_displayName = name;
    theme->m_version = 1;
    theme->m_backgroundColor = QColor(Qt::white);
    // Just under half of the 16-bit range, so that the colour text is "#7f7f7f".
    theme->m_selectionColor = QColor::fromRgba64(0x7fff, 0x7fff, 0x7fff);
    theme->m_font = QFont(QStringLiteral("Monaco"), 13);
    return theme;
}

CoderTheme::Pointer CoderTheme::themeFromPath(const QString& path)
{
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = input.readAll();
    if (bytes.isEmpty())
        return nullptr;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Also catches text that is not valid JSON, since parsing then gives a null document. An empty
    // object passes and yields a theme with no name, version 0 and black colours.
    if (!document.isObject())
        return nullptr;
    Pointer theme = initThemeFromDictionary(document.object().toVariantMap());
    // Remembered so that saving writes back to the same file, wherever the working directory is by
    // then.
    theme->m_file = QFileInfo(path).absoluteFilePath();
    return theme;
}

bool CoderTheme::isEqualToColor(const QColor& color1, const QColor& color2)
{
    if (color1.isValid() != color2.isValid())
        return false;
    // `QColor` comparison also looks at the colour model, so black given as HSV would differ from
    // black given as RGB without the conversion. Alpha counts too, and two invalid colours are
    // equal.
    return color1.toRgb() == color2.toRgb();
}
