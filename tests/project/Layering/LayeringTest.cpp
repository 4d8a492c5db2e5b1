// The house's layering, checked on every build of the tests: each source file lives
// in a room, rooms stand on floors, and a file may include only headers of its own
// floor or of floors below it. SQLite's C interface stays inside the wrapper and the
// CSVFILE module.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Room
{
    const char* path; // a folder (or a file) below the project root
    int floor;
};

// The allowed graph: the longest matching path names a file's room. Rooms of one
// floor may include each other; nothing includes a floor above its own.
const std::vector<Room> Rooms{
    {"shared/Platform", 0},
    {"shared/SQLText", 1}, // the pure text engine: tokenizers, splitter, SELECT parser
    {"shared/Business", 1},
    // The engine-neutral database layer; a file beside its rooms lies in no room.
    {"shared/Database/Client", 2},      // the engine contract: connection details, client, helpers
    {"shared/Database/Connections", 2}, // recent connections and their kinds
    {"shared/Database/Pool", 2},        // connection pool, query loaders
    {"shared/Database/Results", 2},     // result records, cell addresses, grid search
    {"shared/Database/Favorites", 2},   // favourite queries
    {"shared/io", 2},
    {"shared/UI", 3}, // editor, highlighting, sheets, panels, filter, grid
    {"shared/UI/Widgets/Lists", 3},    // table, outline and collection views
    {"shared/UI/Widgets/Cells", 3},    // cells of those lists
    {"shared/UI/Widgets/Views", 3},    // plain, image, scroll and tab views, resizers
    {"shared/UI/Widgets/Windows", 3},  // windows, popovers, accessory views
    {"shared/UI/Widgets/Controls", 3}, // buttons, pickers, spinners, field formatters, small menus
    {"shared/SQLShared/UI", 4},
    {"shared/SQLShared/Documents", 4},
    {"app/csvfile", 5},
    {"app/Business/Magic", 5}, // what a blob holds (libmagic): below the rest of the business rooms
    {"app/Business", 6},
    {"app/Models", 6},
    {"app/UI", 7},
    {"app/main.cpp", 8},
};

// The only files that may speak to SQLite's C interface.
const QStringList SQLiteInterfaceRooms{
    QStringLiteral("app/Business/SQLite/SQLiteConnection."),
    QStringLiteral("app/Business/SQLite/SQLiteDatabaseFile."),
    QStringLiteral("app/Business/SQLite/SQLiteFileLayer."),
    QStringLiteral("app/Business/SQLite/SQLiteResultCursor."),
    QStringLiteral("app/Business/SQLite/SQLiteUTF8Check."),
    QStringLiteral("app/csvfile/"),
};

const Room* roomOf(const QString& relativePath)
{
    const Room* best = nullptr;
    qsizetype bestLength = -1;
    for (const Room& room : Rooms) {
        const QString path = QString::fromLatin1(room.path);
        const bool inside = relativePath == path || relativePath.startsWith(path + QLatin1Char('/'));
        if (inside && path.size() > bestLength) {
            best = &room;
            bestLength = path.size();
        }
    }
    return best;
}

// Every rule the tree breaks, one line each.
QStringList layeringViolations(const QString& root)
{
    static const QRegularExpression includeLine(
        QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    QStringList files;
    QHash<QString, QStringList> byName;
    for (const char* top : {"shared", "app"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(top), {QStringLiteral("*.h"), QStringLiteral("*.cpp"),
                                                                      QStringLiteral("*.c")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(root).relativeFilePath(it.next());
            files << relative;
            byName[relative.section(QLatin1Char('/'), -1)] << relative;
        }
    }
    files.sort();
    QStringList violations;
    for (const QString& file : files) {
        const Room* from = roomOf(file);
        if (!from) {
            violations << QStringLiteral("%1 lies in no room").arg(file);
            continue;
        }
        QFile source(root + QLatin1Char('/') + file);
        if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
            violations << QStringLiteral("%1 cannot be read").arg(file);
            continue;
        }
        QTextStream in(&source);
        while (!in.atEnd()) {
            const QRegularExpressionMatch match = includeLine.match(in.readLine());
            if (!match.hasMatch())
                continue;
            const QString included = match.captured(2);
            if (included == QLatin1String("sqlite3.h") || included == QLatin1String("sqlite3ext.h")) {
                const bool allowed = std::any_of(SQLiteInterfaceRooms.begin(), SQLiteInterfaceRooms.end(),
                                                 [&](const QString& prefix) { return file.startsWith(prefix); });
                if (!allowed)
                    violations << QStringLiteral("%1 includes <%2> outside the SQLite wrapper").arg(file, included);
                continue;
            }
            if (match.captured(1) != QLatin1String("\""))
                continue;
            const QStringList targets = byName.value(included.section(QLatin1Char('/'), -1));
            if (targets.isEmpty())
                continue; // a generated or system header
            const Room* to = roomOf(targets.first());
            if (!to || to->floor <= from->floor)
                continue;
            violations << QStringLiteral("%1 (%2) includes %3 (%4), a floor above")
                              .arg(file, QLatin1String(from->path), targets.first(), QLatin1String(to->path));
        }
    }
    return violations;
}

void writeFile(const QString& path, const QString& text)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

} // namespace

TEST(Layering, TheProjectKeepsItsFloors)
{
    const QStringList violations = layeringViolations(QStringLiteral(TABULO_SOURCE_DIR));
    EXPECT_TRUE(violations.isEmpty()) << violations.join(QLatin1Char('\n')).toStdString();
}

TEST(Layering, UpwardIncludesAndStraySQLiteCallsAreFound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    const std::vector<std::pair<QString, QString>> files{
        {QStringLiteral("shared/Platform/Base.h"), QStringLiteral("#pragma once\n")},
        {QStringLiteral("shared/SQLText/Tokens.h"), QStringLiteral("#include \"Base.h\"\n")},
        {QStringLiteral("shared/UI/Editor/View.h"), QStringLiteral("#include \"Tokens.h\"\n#include <QString>\n")},
        // Down and sideways on one floor are fine; these two point up.
        {QStringLiteral("shared/SQLText/Parser.cpp"), QStringLiteral("#include \"Tokens.h\"\n#include \"View.h\"\n")},
        {QStringLiteral("shared/Platform/Queue.cpp"), QStringLiteral("  #  include \"Tokens.h\"\n")},
        {QStringLiteral("app/Models/Table.cpp"), QStringLiteral("#include \"Wrapper.h\"\n#include \"Window.h\"\n")},
        {QStringLiteral("app/Business/SQLite/Wrapper.h"), QStringLiteral("#include \"Table.h\"\n")},
        // The blob descriptions stand below the SQLite wrapper.
        {QStringLiteral("app/Business/Magic/Kind.cpp"), QStringLiteral("#include \"Base.h\"\n#include \"Wrapper.h\"\n")},
        {QStringLiteral("app/UI/Window.h"), QStringLiteral("#include \"View.h\"\n")},
        {QStringLiteral("app/Business/SQLite/SQLiteConnection.cpp"), QStringLiteral("#include <sqlite3.h>\n")},
        {QStringLiteral("app/csvfile/csvfile.c"), QStringLiteral("#include <sqlite3.h>\n")},
        {QStringLiteral("app/UI/Document.cpp"), QStringLiteral("#include <sqlite3.h>\n")},
        {QStringLiteral("shared/Elsewhere.h"), QStringLiteral("\n")},
    };
    for (const auto& [path, text] : files)
        writeFile(root + QLatin1Char('/') + path, text);

    EXPECT_EQ(layeringViolations(root),
              QStringList({
                  QStringLiteral("app/Business/Magic/Kind.cpp (app/Business/Magic) includes "
                                 "app/Business/SQLite/Wrapper.h (app/Business), a floor above"),
                  QStringLiteral("app/Models/Table.cpp (app/Models) includes app/UI/Window.h (app/UI), a floor above"),
                  QStringLiteral("app/UI/Document.cpp includes <sqlite3.h> outside the SQLite wrapper"),
                  QStringLiteral("shared/Elsewhere.h lies in no room"),
                  QStringLiteral("shared/Platform/Queue.cpp (shared/Platform) includes shared/SQLText/Tokens.h "
                                 "(shared/SQLText), a floor above"),
                  QStringLiteral("shared/SQLText/Parser.cpp (shared/SQLText) includes shared/UI/Editor/View.h "
                                 "(shared/UI), a floor above"),
              }));
}
