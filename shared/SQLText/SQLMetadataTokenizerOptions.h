#pragma once

#include "VTRange.h"

#include <atomic>

// The SQL dialect as the tokenizer sees it, plus the flags that stop a run. Copies
// are independent: a tokenizer keeps its own copy, so cancelling the caller's object
// does not reach a run already started (callers stop runs through their own flags).
class SQLMetadataTokenizerOptions
{
public:
    SQLMetadataTokenizerOptions() = default;
    SQLMetadataTokenizerOptions(const SQLMetadataTokenizerOptions& other);
    SQLMetadataTokenizerOptions& operator=(const SQLMetadataTokenizerOptions& other);

    // "#" starts a line comment.
    [[nodiscard]] bool hashMarksAreComments() const { return m_hashMarksAreComments; }
    void setHashMarksAreComments(bool value) { m_hashMarksAreComments = value; }

    // "/*" inside a block comment opens a further level that needs its own "*/".
    [[nodiscard]] bool allowNestedMultilineComments() const { return m_allowNestedMultilineComments; }
    void setAllowNestedMultilineComments(bool value) { m_allowNestedMultilineComments = value; }

    // "@" starts a variable token.
    [[nodiscard]] bool includeMSSQLVariables() const { return m_includeMSSQLVariables; }
    void setIncludeMSSQLVariables(bool value) { m_includeMSSQLVariables = value; }

    // A backslash inside a quoted string escapes the unit after it. Off by default:
    // SQLite strings know no escapes, so 'C:\' is a complete string there; dialects
    // with escapes (MySQL) switch it on.
    [[nodiscard]] bool backslashEscapesInStrings() const { return m_backslashEscapesInStrings; }
    void setBackslashEscapesInStrings(bool value) { m_backslashEscapesInStrings = value; }

    // "[" opens a name that runs to the next "]" (SQLite, Transact-SQL). Off by default,
    // so that dialects without it keep reading "[" as code.
    [[nodiscard]] bool squareBracketsQuoteIdentifiers() const { return m_squareBracketsQuoteIdentifiers; }
    void setSquareBracketsQuoteIdentifiers(bool value) { m_squareBracketsQuoteIdentifiers = value; }

    // "`" opens a name that runs to the next "`"; a doubled backquote inside it closes
    // the name and opens the next one, as a doubled quote does with strings (SQLite,
    // MySQL). Off by default.
    [[nodiscard]] bool backquotesQuoteIdentifiers() const { return m_backquotesQuoteIdentifiers; }
    void setBackquotesQuoteIdentifiers(bool value) { m_backquotesQuoteIdentifiers = value; }

    // Marks a run as stopped. Atomic because a splitter may be cancelled from
    // another thread than the one splitting.
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    void setCancelled(bool value) { m_cancelled.store(value, std::memory_order_relaxed); }

    // A run stops before the unit at this index; VTNotFound for no stop.
    [[nodiscard]] qsizetype stopPreParserAtIndex() const { return m_stopPreParserAtIndex; }
    void setStopPreParserAtIndex(qsizetype index) { m_stopPreParserAtIndex = index; }

private:
    bool m_hashMarksAreComments = false;
    bool m_allowNestedMultilineComments = false;
    bool m_includeMSSQLVariables = false;
    bool m_backslashEscapesInStrings = false;
    bool m_squareBracketsQuoteIdentifiers = false;
    bool m_backquotesQuoteIdentifiers = false;
    std::atomic<bool> m_cancelled{false};
    qsizetype m_stopPreParserAtIndex = VTNotFound;
};
