/*
 * Helpers for theme editor tests: JSON files read and written whole, a lookup for a window's
 * visible message box, and a fixture that points HOME at a temporary folder. SetUp moves the home
 * first, then wipes and reseeds the theme folder. TearDown detaches and closes the shared panels
 * before it puts HOME back.
 */
#include "ThemeEditorTestSupport.h"

#include "VTColorPanel.h"
#include "VTFontManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace ThemeEditorTestSupport {

QJsonObject readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeObject(const QString& path, const QJsonObject& object)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(QJsonDocument(object).toJson());
}

QMessageBox* alertOn(QWidget* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<QMessageBox*>(widget);
        if (alert && alert->parentWidget() == window && alert->isVisible())
            return alert;
    }
    return nullptr;
}

void ThemeFolderTest::SetUp()
{
    ASSERT_TRUE(m_home.isValid());
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // Guards the recursive delete below: a failed assertion leaves SetUp, so a path outside the
    // temporary home is not wiped.
    ASSERT_TRUE(CoderTheme::userThemesPath().startsWith(m_home.path())) << CoderTheme::userThemesPath().toStdString();
    CoderTheme::setCurrentTheme(nullptr);
    QDir(CoderTheme::userThemesPath()).removeRecursively();
    CoderTheme::initializeAllThemes();
}

void ThemeFolderTest::TearDown()
{
    // The panels are shared across the process, so a target left set here would carry over into
    // the next test.
    VTColorPanel::sharedColorPanel().setTarget(nullptr, nullptr);
    VTColorPanel::sharedColorPanel().close();
    VTFontManager::sharedFontManager().setTarget(nullptr, nullptr);
    VTFontManager::sharedFontManager().closeFontPanel();
    CoderTheme::setCurrentTheme(nullptr);
    qputenv("HOME", m_oldHome);
}

QString ThemeFolderTest::saveUserTheme(const QString& name)
{
    const CoderTheme::Pointer theme = CoderTheme::newDefaultTheme(name);
    theme->saveTheme();
    return theme->file();
}

} // namespace ThemeEditorTestSupport
