#pragma once

#include "VTError.h"

#include <QChar>
#include <QString>

// Guesses the field separator of a UTF-8 delimited text file from the characters it
// holds most: the comma, the tab, the semicolon or the vertical bar (every separator the
// CSV export offers). Only the first whole lines are read,
// up to the one that brings the text read past 1,048,576 characters, so a huge file
// costs no more than its start; they are read a piece at a time, so a long line costs no
// memory.
class VTCSVSeperatorDetector
{
public:
    explicit VTCSVSeperatorDetector(QString filePath);

    // The most frequent of ",", tab, ";" and "|", ties going to the earlier of them; "," when
    // none occurs or the file cannot be read (then `error` says why).
    [[nodiscard]] QChar detectSeperator(VTError* error = nullptr) const;

    static constexpr qsizetype CharacterLimit = 1048576;

private:
    QString m_filePath;
};
