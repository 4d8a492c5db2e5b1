#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class MagicRuleFilter;

// libmagic's compiled database cut down, for one blob, to the rules that can take part in
// its description, so that libmagic's own pass over them gives its full pass's answer
// sooner. libmagic tries its rules in the database's order and stops at the first whose
// first entry matches and finds something; a rule whose first entry cannot match these
// bytes (as the rule filter proves it) leaves no trace, and is left out. Kept, in the
// database's order, are the rules that may start to match, every rule of the text pass
// (which runs on a text converted from the bytes), and the named sub-tests whole. The
// whole database stays where a cut one could differ: a rule that may be reached and
// describes data found at an offset it reads (libmagic runs every rule again there), and,
// in front of a rule that compares a UTF-16 string with what an earlier entry left in
// libmagic's value buffer, every rule before it.
//
// Loaded databases are kept, each in a libmagic handle of its own, and shared between
// threads (one thread at a time uses a handle); one that holds more rules than a blob needs
// serves it too, and the rules that blobs of a kind need gather in one.
class MagicSubsetDatabase
{
public:
    // For the compiled database at `path`, with the filter read from the same file.
    MagicSubsetDatabase(const QString& path, std::shared_ptr<const MagicRuleFilter> filter);
    ~MagicSubsetDatabase();
    MagicSubsetDatabase(const MagicSubsetDatabase&) = delete;
    MagicSubsetDatabase& operator=(const MagicSubsetDatabase&) = delete;

    // The one for the database libmagic loads by default in this process now, or null
    // (no rule filter for it, or a database read differently). Made once per database. It
    // asks libmagic for its search path, as MagicRuleFilter::forDefaultDatabase does: not
    // on two threads at once.
    static std::shared_ptr<MagicSubsetDatabase> forDefaultDatabase();
    // The same for the search path `magicPath` (MagicRuleFilter::defaultSearchPath), asking
    // libmagic nothing.
    static std::shared_ptr<MagicSubsetDatabase> forSearchPath(const QString& magicPath);

    [[nodiscard]] bool isUsable() const { return m_usable; }
    // Why it is not usable; empty while it is.
    [[nodiscard]] const QString& errorText() const { return m_error; }

    // The rules a cut database holds for the bytes, by the index of their first entry in
    // the database, in its order; nothing when it would be the whole database.
    [[nodiscard]] std::optional<std::vector<std::uint32_t>> rulesFor(const unsigned char* data, size_t size) const;
    // The number of rules of the whole database's first set.
    [[nodiscard]] size_t ruleCount() const { return m_rules.size(); }
    // The bytes at fixed offsets by which rules are picked, (offset, byte), ascending.
    [[nodiscard]] std::vector<std::pair<std::uint32_t, std::uint8_t>> keys() const;

    // libmagic's MIME description of the bytes, as its pass over the whole database gives
    // it (a null string where that fails), from a database holding only the rules that
    // may take part; nothing when only the whole database can tell.
    [[nodiscard]] std::optional<QString> describe(const unsigned char* data, size_t size);

private:
    struct RuleInfo
    {
        std::uint32_t first = 0; // entry index (0 is the first entry after the header)
        std::uint32_t end = 0;
        bool alwaysKept = false;  // kept whatever the bytes
        bool neverKept = false;   // its first entry never matches a buffer
        bool rerunsAll = false;   // may run the whole database again
        bool readsBefore = false; // may read what rules before it left in the value buffer
    };
    // The rules that vary from blob to blob: the keyed ones that may start to match, and
    // the end of the run of rules kept in front of one that reads what they leave.
    struct Selection
    {
        std::uint32_t keptBefore = 0; // rules [0, keptBefore) are all kept
        std::vector<std::uint32_t> keyed; // indexes into m_rules from keptBefore on, ascending

        // Whether it holds every rule `other` holds.
        [[nodiscard]] bool covers(const Selection& other) const;
        // How many of the keyed rules of `other` it holds.
        [[nodiscard]] size_t sharedWith(const Selection& other) const;
        void add(const Selection& other);
    };
    struct Loaded;

    bool read(const QByteArray& bytes);
    bool select(const unsigned char* data, size_t size, Selection* selection) const;
    void build(const Selection& selection, std::vector<char>* database) const;
    std::unique_ptr<Loaded> take(const Selection& selection);
    void give(std::unique_ptr<Loaded> loaded);

    bool m_usable = false;
    QString m_error;
    std::shared_ptr<const MagicRuleFilter> m_filter;
    std::vector<char> m_database; // the whole compiled file
    QByteArray m_namedTests; // a database of the named sub-tests alone, for every cut one
    std::uint32_t m_firstSetCount = 0;
    std::vector<RuleInfo> m_rules;
    // Rules without a key that may run the whole database again or read what rules before
    // them leave: each blob is checked against them.
    std::vector<std::uint32_t> m_checkedRules;
    // Keyed rules by the byte their first entry wants at an offset (the others are kept).
    std::vector<std::uint32_t> m_keyOffsets;              // distinct, ascending
    std::vector<std::vector<std::uint32_t>> m_keyedRules; // offset slot * 256 + byte -> rules

    std::atomic<bool> m_loadFailed{false};
    std::mutex m_mutex;
    std::uint64_t m_uses = 0;
    std::vector<std::unique_ptr<Loaded>> m_idle;
};
