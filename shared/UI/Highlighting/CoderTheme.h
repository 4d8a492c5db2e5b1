#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// A named set of colours and one font with which SQL is shown. Themes are ".theme"
// JSON files in the folder "Themes" of the program's data folder, seeded from the
// themes compiled into the application; a compiled-in theme replaces the user's copy
// of the same file name when its version is higher. Theme objects are shared by
// reference: an editor keeps the theme it was given until it is given another.
// Main thread only; the class state has no lock.
class CoderTheme
{
public:
    using Pointer = std::shared_ptr<CoderTheme>;

    CoderTheme() = default;

    // A copy with the same display name, colours and font, at version 1 and without a
    // file, so that saving it makes a new file.
    [[nodiscard]] Pointer copy() const;
    [[nodiscard]] Pointer duplicateTheme(const QString& name) const;
    // Every field from an object of the file format; a missing colour reads as black, a
    // font that is not installed leaves the theme without a font.
    [[nodiscard]] static Pointer initThemeFromDictionary(const QVariantMap& dictionary);
    // Writes all sixteen keys, atomically; a theme without a file gets a new uniquely
    // named file in the user's folder. Errors are ignored.
    void saveTheme();
    // Removes the theme's file, if it has one; errors are ignored.
    void deleteTheme();

    // Path of the theme's file; empty until first saved (and for built-in themes).
    [[nodiscard]] const QString& file() const { return m_file; }
    void setFile(const QString& file) { m_file = file; }
    [[nodiscard]] const QString& displayName() const { return m_displayName; }
    void setDisplayName(const QString& name) { m_displayName = name; }
    [[nodiscard]] double version() const { return m_version; }
    void setVersion(double version) { m_version = version; }
    [[nodiscard]] const QColor& plainTextColor() const { return m_plainTextColor; }
    void setPlainTextColor(const QColor& color) { m_plainTextColor = color; }
    [[nodiscard]] const QColor& commentColor() const { return m_commentColor; }
    void setCommentColor(const QColor& color) { m_commentColor = color; }
    [[nodiscard]] const QColor& functionColor() const { return m_functionColor; }
    void setFunctionColor(const QColor& color) { m_functionColor = color; }
    [[nodiscard]] const QColor& schemaColor() const { return m_schemaColor; }
    void setSchemaColor(const QColor& color) { m_schemaColor = color; }
    [[nodiscard]] const QColor& tableNameColor() const { return m_tableNameColor; }
    void setTableNameColor(const QColor& color) { m_tableNameColor = color; }
    [[nodiscard]] const QColor& columnNameColor() const { return m_columnNameColor; }
    void setColumnNameColor(const QColor& color) { m_columnNameColor = color; }
    [[nodiscard]] const QColor& stringColor() const { return m_stringColor; }
    void setStringColor(const QColor& color) { m_stringColor = color; }
    [[nodiscard]] const QColor& numberColor() const { return m_numberColor; }
    void setNumberColor(const QColor& color) { m_numberColor = color; }
    [[nodiscard]] const QColor& variableColor() const { return m_variableColor; }
    void setVariableColor(const QColor& color) { m_variableColor = color; }
    [[nodiscard]] const QColor& keywordColor() const { return m_keywordColor; }
    void setKeywordColor(const QColor& color) { m_keywordColor = color; }
    [[nodiscard]] const QColor& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    [[nodiscard]] const QColor& selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor& color) { m_selectionColor = color; }
    // No value when the theme's font is not installed.
    [[nodiscard]] const std::optional<QFont>& font() const { return m_font; }
    void setFont(const std::optional<QFont>& font) { m_font = font; }

    // Seeds the user's folder and reloads every theme from it, then builds the two
    // table-row themes. Runs once, on the first use of the class.
    static void initialize();
    static void initializeDefaultThemes();
    // Makes current the first theme whose display name equals `name` ignoring case; with
    // no name, or when nothing is current yet and nothing matches, the first theme. Named
    // before the class is set up, the choice is made when it is (on its first use).
    static void initializeWithThemeName(const QString& name = QString());
    // In the order of the folder listing; new objects on every load.
    [[nodiscard]] static QList<Pointer> allThemes();
    static void initializeAllThemes();
    // Removes the user's folder with everything in it and loads again.
    static void restoreThemesToDefault();
    // The "Themes" folder in the program's data folder (XDG), ending with "/".
    [[nodiscard]] static QString userThemesPath();
    [[nodiscard]] static Pointer currentTheme();
    // The built-in theme for SQL shown in table rows (white text when selected).
    [[nodiscard]] static Pointer tableRowTheme(bool selected);
    static void setCurrentTheme(const Pointer& theme);
    // White background, 50 % grey selection, every other colour black, "Monaco" 13.
    [[nodiscard]] static Pointer newDefaultTheme(const QString& name);
    // None when the file is missing, unreadable, not JSON or not a JSON object.
    [[nodiscard]] static Pointer themeFromPath(const QString& path);
    // Equality after expressing both colours as RGB.
    [[nodiscard]] static bool isEqualToColor(const QColor& color1, const QColor& color2);

    // The folder of the compiled-in themes, ending with "/".
    [[nodiscard]] static QString resourceThemesPath();

private:
    static void chooseThemeNamed(const QString& name);
    [[nodiscard]] QVariantMap dictionary() const;

    QString m_file;
    QString m_displayName;
    double m_version = 1;
    QColor m_plainTextColor{Qt::black};
    QColor m_commentColor{Qt::black};
    QColor m_functionColor{Qt::black};
    QColor m_schemaColor{Qt::black};
    QColor m_tableNameColor{Qt::black};
    QColor m_columnNameColor{Qt::black};
    QColor m_stringColor{Qt::black};
    QColor m_numberColor{Qt::black};
    QColor m_variableColor{Qt::black};
    QColor m_keywordColor{Qt::black};
    QColor m_backgroundColor{Qt::white};
    QColor m_selectionColor{Qt::black};
    std::optional<QFont> m_font;
};
