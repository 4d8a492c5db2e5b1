#pragma once

#include <QString>

#include <bitset>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A quick look, before libmagic runs its rules, at whether any of them could name a
// buffer at all. Most small blobs (hashes, keys, packed numbers) match none of the
// thousands of rules in the compiled database, and libmagic then answers exactly as it
// does with its rules turned off (MAGIC_NO_CHECK_SOFT), a hundred times sooner.
//
// The look is read from the same compiled database (.mgc) libmagic loads, and it only
// ever errs one way: "may match" whenever an entry is of a kind it does not fully follow
// (offsets read from the data other than one number with a constant added, subtracted,
// multiplied or divided, offsets after an entry whose end it does not know, most
// relations of strings, floating-point and date values, conditions among siblings), so
// a "no" is a proof. A rule names a buffer only through an entry that carries a MIME
// type (or an indirect test, or a named sub-test that can name it, through one of its
// entries or the MIME type of its name entry, which names the data as soon as the
// sub-test is used); such an entry is reached only when every entry it hangs from
// matched, so it is ruled out as soon as one of them cannot match. An entry that uses a named sub-test counts as matched, for the
// entries under it, only when an entry of the sub-test with a description (or a MIME
// type) matched.
//
// libmagic runs its rules twice: on the bytes (binary rules), and, for data that looks
// like text, on that text converted to UTF-8 (text rules). For the second run the filter
// is given only the text's ASCII characters in order; the conversions it is used with
// keep those, and every text rule it follows looks for ASCII characters only.
class MagicRuleFilter
{
public:
    // Reads the compiled database at `path`. A file it cannot read or does not know
    // (another format version or byte order, a truncated or damaged file) leaves the
    // filter unusable: every question then answers "may match".
    explicit MagicRuleFilter(const QString& path);

    // The filter for the compiled database libmagic loads by default in this process
    // now (null when that is not a single compiled file, when it cannot be read, or when
    // the loaded libmagic is not the release whose rules the filter follows; the log says
    // so once, since every blob then takes libmagic's full pass). Filters are built once
    // per database and shared.
    static std::shared_ptr<const MagicRuleFilter> forDefaultDatabase();
    // The same for the search path `magicPath`, as defaultSearchPath() answers it; this
    // asks libmagic nothing, so it may run beside a thread that loads a database.
    static std::shared_ptr<const MagicRuleFilter> forSearchPath(const QString& magicPath);
    // libmagic's default search path now (magic_getpath): libmagic keeps it in a buffer of
    // its own that each look-up (loading a database too) makes again, so not on two
    // threads at once.
    static QString defaultSearchPath();
    // A new filter for what libmagic release `libmagicVersion` (as magic_version answers)
    // loads from the search path `magicPath`, or null, with the reason in `whyNot`.
    static std::shared_ptr<const MagicRuleFilter> forDatabase(int libmagicVersion, const QString& magicPath,
                                                              QString* whyNot);
    // The compiled file that libmagic reads for its search path `magicPath` (what
    // magic_getpath answers), or an empty string when that path names several databases.
    static QString compiledDatabaseFor(const QString& magicPath);

    [[nodiscard]] bool isUsable() const { return m_usable; }
    // Why it is not usable; empty while it is.
    [[nodiscard]] const QString& errorText() const { return m_error; }

    // False only when no binary rule can name these bytes.
    [[nodiscard]] bool binaryRulesMayMatch(const unsigned char* data, size_t size) const;
    // False only when no text rule can name a text whose ASCII characters, in order, are
    // `ascii` (see asciiCharacters).
    [[nodiscard]] bool textRulesMayMatch(const std::string& ascii) const;

    // The number of entries of the database, of both sets (0 while the filter is not usable).
    [[nodiscard]] size_t entryCount() const { return m_rules.size(); }
    // Whether the entry at `entry` (the first of a rule of the first set) may match `data`
    // where libmagic tries it, at the top of its binary pass. False is a proof; true is
    // all a filter that is not usable answers.
    [[nodiscard]] bool firstEntryMayMatch(std::uint32_t entry, const unsigned char* data, size_t size) const;
    // Whether the rule of the first set made of the entries [first, end) may reach an
    // indirect test, which runs every rule again at an offset of the data. False is a proof.
    [[nodiscard]] bool ruleMayRunAllAgain(std::uint32_t first, std::uint32_t end, const unsigned char* data,
                                          size_t size) const;
    // Whether that entry never matches a buffer whatever its bytes.
    [[nodiscard]] bool firstEntryNeverMatches(std::uint32_t entry) const;
    // A byte that entry wants for certain at a fixed offset of the data, when there is one:
    // it cannot match data that has another byte there or ends before it.
    [[nodiscard]] bool firstEntryKey(std::uint32_t entry, std::uint32_t* offset, std::uint8_t* byte) const;

    // The ASCII characters, in order, of the text libmagic makes of `data` (size bytes)
    // for its text rules when it reads the data as `charset` (the charset of its MIME
    // answer). EBCDIC is read as libmagic reads it, through the table of POSIX dd's
    // conv=ascii. False for a charset whose conversion the filter does not follow (UTF-16
    // and the like) and for UTF-8 bytes that decode to an ASCII character in disguise.
    static bool asciiCharacters(const unsigned char* data, size_t size, const QString& charset, std::string* ascii);

private:
    // One byte of a pattern: a data byte `b` fits when (b & care) == want, when b == alt,
    // or, with highFits, when b >= 0x80 (a byte whose case the locale decides).
    struct PatternByte
    {
        std::uint8_t want = 0;
        std::uint8_t care = 0xff;
        std::uint8_t alt = 0;
        bool highFits = false;
    };
    using Pattern = std::vector<PatternByte>;

    enum class Test : std::uint8_t {
        Always,   // may match whatever the data
        InBounds, // may match when `size` bytes from `offset` lie in the data
        Bytes,    // `pattern` at `offset`, which must lie in the data with `size` bytes
        Search,   // `pattern` at `offset` or anywhere after it (`size` bytes from `offset` in the data)
        Literal,  // `pattern` anywhere from `offset` on (a regular expression's required characters)
        Number,   // an integer read at `offset`, as libmagic compares it
        Strided,  // `pattern` in every second byte from `offset` (a UTF-16 string), as far as the data goes
        Never,    // no data at all
    };

    struct Number
    {
        std::uint8_t width = 0;   // bytes
        bool bigEndian = false;
        bool padded = false;      // read with zeros past the end of the data
        bool isSigned = false;
        bool ordered = false;     // of more bytes than one: a "^name" sub-test may read them swapped
        bool invert = false;
        std::uint8_t op = 0;      // the mask operator, applied when `operand` is not 0
        std::uint8_t relation = '=';
        std::uint64_t operand = 0;
        std::uint64_t value = 0;
    };

    struct Check
    {
        Test test = Test::Always;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        bool anywhere = false; // `pattern` may lie anywhere in the data (Literal)
        std::uint32_t range = 0; // for Search: a match starts at most so far past `offset` (0: anywhere)
        Pattern pattern;
        std::vector<Pattern> anyOf; // for Literal: one of these (then `pattern` is the shortest)
        // For Literal: also bytes of these sets, in a row, where it reads or just after a
        // line feed.
        std::vector<std::bitset<256>> lineStart;
        Number number;
    };

    // An offset read from the data: a number at `at`, with `operand` applied by `op`.
    struct Pointer
    {
        std::uint32_t at = 0;
        std::uint8_t width = 0; // bytes; 0: not an offset the filter follows
        bool bigEndian = false;
        bool isSigned = false;
        std::uint8_t op = 0;
        std::int64_t operand = 0;
    };

    struct Rule
    {
        std::uint16_t level = 0;
        bool negated = false; // compares with "!": libmagic takes data it cannot read as a match
        bool names = false; // an entry that may name the data when reached and matched
        bool reruns = false; // an indirect test (or a sub-test holding one): all rules run again when reached
        bool finds = false; // an entry that counts as a match of its sub-test when it matches
        bool uses = false;  // uses a named sub-test (which only counts as matched when it finds)
        bool swaps = false; // uses it as "^name"
        std::int32_t block = -1; // a named sub-test it uses at a known offset
        bool placed = false;     // reads at its own offset
        bool relative = false;   // reads at `delta` from where the entry it hangs from ended
        std::int64_t delta = 0;
        Pointer pointer;         // reads where the data says, at an offset the filter can follow
        std::int32_t length = -1; // how far past where it reads it ends when it matches (-1: not known)
        Check binary;
        Check text;
    };

    struct Tree
    {
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        bool found = false; // a named sub-test whose name entry has a description: it always finds
        // Sets of bytes of which the data must hold one each for the first entry to match,
        // where it searches (binary rules) or (text rules) at all.
        std::vector<std::bitset<256>> needs;
        // For a first entry that compares bytes at its own offset: the bytes that may lie at
        // `byteAt` (when `byteKnown`) for it to match, where the data reaches that far.
        bool byteKnown = false;
        std::uint32_t byteAt = 0;
        std::bitset<256> byteFits;
    };
    using ByteSet = std::bitset<256>;

    // What the entries of a rule or a sub-test may do for some data, as far as the filter
    // can tell: name it, count as a match without naming it, or neither.
    enum class Outcome : std::uint8_t { Nothing, Finds, Names };

    bool load(const QByteArray& bytes);
    static bool checkMayMatch(const Check& check, std::uint64_t at, std::uint64_t base, const unsigned char* data,
                              size_t size, bool swapped = false);
    static bool anywhereMayMatch(const Check& check, const unsigned char* data, size_t size);
    static bool patternAt(const Pattern& pattern, const unsigned char* data);
    static bool patternIn(const Pattern& pattern, const unsigned char* data, size_t size);
    static ByteSet fittingBytes(const PatternByte& p);
    static std::vector<ByteSet> neededBytes(const Check& check);
    static void setByteNeed(Tree* tree, const Check& check);
    static ByteSet bytesIn(const unsigned char* data, size_t size);
    static bool needsMet(const std::vector<ByteSet>& needs, const ByteSet& present);
    static bool lineStartIn(const std::vector<std::bitset<256>>& sets, const unsigned char* data, size_t size);
    // Where `pointer` sends an entry: PointerUnreadable when libmagic cannot read the
    // offset, -1 when the filter cannot tell.
    static constexpr std::int64_t PointerUnreadable = -2;
    static std::int64_t pointedOffset(const Pointer& pointer, const unsigned char* data, size_t size);
    static bool numberMayMatch(const Number& number, std::uint64_t offset, const unsigned char* data, size_t size,
                               bool swapped);
    // `target` is what counts as naming: `names`, or (for ruleMayRunAllAgain) `reruns`.
    bool treeMayName(const Tree& tree, bool binary, const unsigned char* data, size_t size,
                     bool Rule::*target = &Rule::names) const;
    bool entryMayMatch(const Rule& rule, bool binary, std::uint64_t base, std::int64_t parentEnd,
                       const unsigned char* data, size_t size, bool swapped, std::int64_t* at) const;
    Outcome entriesMayDo(std::uint32_t first, std::uint32_t end, bool binary, std::uint64_t base, std::int64_t firstEnd,
                         const unsigned char* data, size_t size, int depth, bool swapped,
                         bool Rule::*target = &Rule::names) const;
    Outcome blockMayDo(const Rule& rule, std::uint64_t base, std::int64_t at, const unsigned char* data, size_t size,
                       int depth, bool swapped, bool Rule::*target = &Rule::names) const;

    bool m_usable = false;
    QString m_error;
    std::vector<Rule> m_rules;
    std::vector<Tree> m_binaryTrees;
    std::vector<Tree> m_textTrees;
    std::vector<Tree> m_blocks; // named sub-tests, each its name entry and the entries under it
    // Binary trees whose first test wants one known byte at one offset, by (offset, byte)...
    std::vector<std::uint32_t> m_keyOffsets;                // distinct offsets, ascending
    std::vector<std::vector<std::uint32_t>> m_keyedTrees;   // m_keyOffsets index * 256 + byte -> trees
    // ...and the others, with the smallest data size for which their first test may match.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_otherTrees; // (smallest size, tree), ascending
};
