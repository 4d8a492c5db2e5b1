#pragma once

#include <QString>

// Shows a file in the desktop's file browser, selected in its folder.
class VTFileBrowser
{
public:
    // Asks the file browser over the session bus (org.freedesktop.FileManager1) and,
    // when none answers, opens the file's folder with the desktop's default program.
    // Returns at once; the answer is awaited off the caller's way.
    static void revealFile(const QString& path);
};
