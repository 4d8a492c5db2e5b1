/*
 * Scans the text of an extended regular expression, without compiling it, to learn what its
 * matches must contain, how short they can be and how they begin. The three public functions are
 * independent passes that share only the helpers for escapes and bracket expressions;
 * requiredCharacters() hands its pass to a parser object made for that one call. The first two
 * passes recurse into groups with a position passed by reference, so the outer level resumes where
 * the inner one stopped. Their failure flag voids the whole answer, while lineStart() keeps the
 * sets gathered before the point where it stops.
 */
#include "MagicRegexReader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>

namespace {

// Whether `c`, escaped in an expression, stands for itself (punctuation); an escaped
// letter, digit, angle bracket or quote is a class, a back-reference or an anchor.
bool escapesItself(unsigned char c)
{
    // The bound of 0x80 comes first, so a byte past ASCII is refused whatever the locale's
    // ispunct() says of it.
    return c < 0x80 && std::ispunct(c) && c != '<' && c != '>' && c != '`' && c != '\'';
}

// Where a bracket expression that opens at pattern[at] closes (just past its ']'), or npos.
size_t bracketEnd(const std::string& pattern, size_t at)
{
    size_t j = at + 1;
    if (j < pattern.size() && pattern[j] == '^')
        ++j;
    // A ']' right after the opening, or after its '^', is a member and does not close the
    // expression: "[]a]" is one bracket of two characters.
    if (j < pattern.size() && pattern[j] == ']')
        ++j;
    while (j < pattern.size() && pattern[j] != ']') {
        if (pattern[j] == '[' && j + 1 < pattern.size()
            && (pattern[j + 1] == ':' || pattern[j + 1] == '.' || pattern[j + 1] == '=')) {
            // A class name carries a ']' of its own, which must not end the bracket. In
            // "[[:digit:]x]" the ":]" is found at 8, reading goes on at 10, and the result is 12,
            // just past the last ']'.
            const size_t close = pattern.find(std::string{pattern[j + 1], ']'}, j + 2);
            if (close == std::string::npos)
                return std::string::npos;
            j = close + 2;
        } else {
            ++j;
        }
    }
    return j < pattern.size() ? j + 1 : std::string::npos;
}

// Reads a POSIX extended regular expression for the characters its every match holds in a
// row: a set of strings, one of which each match contains (none when nothing is sure).
// Groups are followed; bracket expressions, classes and repeats end a run of characters.
class RequiredCharacters
{
public:
    explicit RequiredCharacters(const std::string& pattern)
        : m_pattern(pattern)
    {
    }

    std::vector<std::string> read()
    {
        size_t at = 0;
        std::vector<std::string> found = alternatives(at, 0);
        // A failure, or text left unread, voids the strings already gathered, since they may rest
        // on a structure that was misread.
        if (m_failed || at != m_pattern.size())
            return {};
        return found;
    }

private:
    // Alternatives up to the end of the expression or of the group.
    std::vector<std::string> alternatives(size_t& at, int depth)
    {
        std::vector<std::string> all;
        bool everyOne = true;
        while (true) {
            const std::vector<std::string> one = branch(at, depth);
            // One branch with nothing sure spoils the set: a match of "abc|[^x]" may come from the
            // second branch and hold no known string.
            if (one.empty())
                everyOne = false;
            all.insert(all.end(), one.begin(), one.end());
            if (at < m_pattern.size() && m_pattern[at] == '|') {
                ++at;
                continue;
            }
            break;
        }
        if (!everyOne)
            return {};
        return all;
    }

    // The shortest string of a set: how much the set asks of the data.
    static size_t strength(const std::vector<std::string>& set)
    {
        size_t shortest = set.empty() ? 0 : set.front().size();
        for (const std::string& one : set)
            shortest = std::min(shortest, one.size());
        return shortest;
    }

    // Reads one alternative, up to a '|', a ')' or the end. Each run of characters and each group
    // that must be present gives a candidate set that holds by itself, so keeping the strongest is
    // enough. In "ab(cd|efg)hij" the candidates are {ab}, {cd, efg} and {hij}, of strengths 2, 2
    // and 3, and {hij} is returned.
    std::vector<std::string> branch(size_t& at, int depth)
    {
        std::vector<std::string> best;
        // The characters read in a row so far: each bracket expression of a few characters
        // multiplies the strings.
        std::vector<std::string> run{std::string()};
        auto keep = [&](std::vector<std::string> candidate) {
            // An empty set, or one with an empty string in it, has strength 0 and so is not taken;
            // on a tie the earlier set stays.
            if (strength(candidate) > strength(best))
                best = std::move(candidate);
        };
        auto endRun = [&] {
            if (strength(run) > 0)
                keep(run);
            // The run restarts as one empty string, not as an empty set: literals are appended to
            // its strings and brackets multiply them, so with no string nothing could grow.
            run.assign(1, std::string());
        };
        // Skips a repeat at `at`; true when it lets the atom before it be absent.
        auto repeat = [&]() -> bool {
            if (at >= m_pattern.size())
                return false;
            const char q = m_pattern[at];
            if (q == '*' || q == '?') {
                ++at;
                return true;
            }
            if (q == '+') {
                ++at;
                return false;
            }
            if (q == '{') {
                const size_t close = m_pattern.find('}', at);
                if (close == std::string::npos) {
                    m_failed = true;
                    return true;
                }
                const bool fromZero = at + 1 < m_pattern.size() && m_pattern[at + 1] == '0';
                const bool fromOne = at + 1 < m_pattern.size() && m_pattern[at + 1] >= '1' && m_pattern[at + 1] <= '9';
                at = close + 1;
                // Only the first character of the lower bound matters: "{2,5}" keeps the atom,
                // while "{0,5}" and "{,5}" let it be absent.
                return fromZero || !fromOne;
            }
            return false;
        };
        while (at < m_pattern.size() && !m_failed) {
            const unsigned char c = static_cast<unsigned char>(m_pattern[at]);
            if (c == '|')
                break;
            if (c == ')') {
                if (depth == 0)
                    m_failed = true;
                break;
            }
            if (c == '(') {
                endRun();
                ++at;
                std::vector<std::string> inner = alternatives(at, depth + 1);
                if (at >= m_pattern.size() || m_pattern[at] != ')') {
                    m_failed = true;
                    break;
                }
                ++at;
                // The group's set counts only if the group cannot be skipped. It stays a candidate
                // of its own and is not joined to the characters around it.
                if (!repeat())
                    keep(std::move(inner));
                continue;
            }
            if (c == '[') {
                const size_t start = at;
                if (!skipBracket(at)) {
                    m_failed = true;
                    break;
                }
                const std::string members = simpleBracket(start, at);
                // Looked at before repeat() moves `at` past the quantifier.
                const bool repeated = at < m_pattern.size() && (m_pattern[at] == '+' || m_pattern[at] == '{');
                const bool optional = repeat(); // taken off in every case
                // The limit keeps the product of brackets small: two brackets of 8 members give 64
                // strings and still fit, and a third of 2 members would make 128, so the run ends
                // before it.
                if (members.empty() || optional || run.size() * members.size() > 64) {
                    endRun();
                    continue;
                }
                std::vector<std::string> longer;
                // Each string is continued with each member: after "ab[cd]" the run {ab} has
                // become {abc, abd}.
                for (const std::string& one : run) {
                    for (const char member : members)
                        longer.push_back(one + member);
                }
                run = std::move(longer);
                if (repeated)
                    endRun();
                continue;
            }
            if (c == '{') {
                // A repeat with nothing before it to repeat.
                endRun();
                const size_t close = m_pattern.find('}', at);
                if (close == std::string::npos) {
                    m_failed = true;
                    break;
                }
                at = close + 1;
                continue;
            }
            size_t width = 1;
            bool plain = false;
            unsigned char literal = c;
            if (c == '\\') {
                if (at + 1 >= m_pattern.size()) {
                    m_failed = true;
                    break;
                }
                literal = static_cast<unsigned char>(m_pattern[at + 1]);
                width = 2;
                plain = escapesItself(literal);
            } else {
                // The range test has to precede strchr(), which would find a NUL in the terminator
                // of its own list.
                plain = c >= 0x20 && c < 0x7f && std::strchr(".^$*+?{", c) == nullptr;
            }
            at += width;
            if (!plain) {
                endRun();
                repeat();
                continue;
            }
            const bool repeated = at < m_pattern.size() && (m_pattern[at] == '+' || m_pattern[at] == '{');
            if (repeat()) {
                endRun(); // the character may be absent
                continue;
            }
            for (std::string& one : run)
                one += char(literal);
            if (repeated)
                endRun(); // what follows need not be next to it
        }
        endRun();
        return best;
    }

    // The characters of the bracket expression m_pattern[start, end) when it lists a few
    // plain characters (no negation, range or class); empty otherwise.
    std::string simpleBracket(size_t start, size_t end) const
    {
        std::string members;
        for (size_t j = start + 1; j + 1 < end; ++j) {
            const unsigned char c = static_cast<unsigned char>(m_pattern[j]);
            const bool first = j == start + 1;
            // A '-' is a plain member when it comes first or last, as in "[-a]" and "[a-]";
            // between two characters it makes a range, and the bracket is given up.
            if ((first && c == '^') || c == '[' || (c == '-' && !first && j + 2 < end) || c >= 0x7f
                || (c < 0x20 && c != '\t'))
                return {};
            if (members.find(char(c)) == std::string::npos)
                members += char(c);
        }
        return members.size() <= 8 ? members : std::string();
    }

    bool skipBracket(size_t& at) const
    {
        const size_t end = bracketEnd(m_pattern, at);
        if (end == std::string::npos)
            return false;
        at = end;
        return true;
    }

    // Held by reference: the expression must outlive this object, as it does in
    // requiredCharacters(), which makes and uses the parser in one statement.
    const std::string& m_pattern;
    // Set by an unclosed group, bracket or brace, a stray ')' or a trailing backslash, and not
    // reset, so an object serves for one read().
    bool m_failed = false;
};

} // namespace

std::vector<std::string> MagicRegexReader::requiredCharacters(const std::string& expression)
{
    return RequiredCharacters(expression).read();
}

size_t MagicRegexReader::shortestMatch(const std::string& pattern)
{
    bool failed = false;
    // Returns the length of the shortest branch and leaves `at` on the ')' or at the end. It is a
    // std::function because it calls itself for groups.
    std::function<size_t(size_t&, int)> alternatives = [&](size_t& at, int depth) -> size_t {
        size_t shortest = SIZE_MAX;
        while (!failed) {
            size_t branch = 0;
            size_t atom = 0; // the last atom's length, for a repeat after it
            while (at < pattern.size() && !failed) {
                const unsigned char c = static_cast<unsigned char>(pattern[at]);
                if (c == '|' || c == ')')
                    break;
                if (c == '*' || c == '?' || c == '+' || c == '{') {
                    size_t times = 1;
                    if (c == '*' || c == '?') {
                        times = 0;
                        ++at;
                    } else if (c == '+') {
                        ++at;
                    } else {
                        const size_t close = pattern.find('}', at);
                        if (close == std::string::npos) {
                            failed = true;
                            break;
                        }
                        times = 0;
                        // Reads the lower bound only: digits stop at the ',' of "{2,5}", and
                        // "{,5}" gives 0. The cap keeps `times` from overflowing; cutting a longer
                        // number short can only make the answer smaller.
                        for (size_t j = at + 1; j < close && pattern[j] >= '0' && pattern[j] <= '9' && times < 100000; ++j)
                            times = times * 10 + size_t(pattern[j] - '0');
                        at = close + 1;
                    }
                    // The atom was already added once, so it is taken out before its repeated
                    // length goes in. For "ab{3}c" the branch goes 1, 2, then 2 - 1 + 3 = 4, then
                    // 5. The new atom length serves a second repeat: "a{2}{3}" gives 6.
                    branch = branch - atom + atom * times;
                    atom = atom * times;
                    continue;
                }
                if (c == '(') {
                    ++at;
                    atom = alternatives(at, depth + 1);
                    if (at >= pattern.size() || pattern[at] != ')') {
                        failed = true;
                        break;
                    }
                    ++at;
                } else if (c == '[') {
                    at = bracketEnd(pattern, at);
                    // `at` is now npos, and the callers up the recursion see it too; each of them
                    // compares it with the size before using it as an index.
                    if (at == std::string::npos) {
                        failed = true;
                        break;
                    }
                    atom = 1;
                } else if (c == '\\') {
                    if (at + 1 >= pattern.size()) {
                        failed = true;
                        break;
                    }
                    // An escape that is not plain punctuation may be an anchor or a back-reference
                    // to an empty group, which take no bytes, so it counts as 0.
                    atom = escapesItself(static_cast<unsigned char>(pattern[at + 1])) ? 1 : 0;
                    at += 2;
                } else {
                    atom = c == '^' || c == '$' ? 0 : 1;
                    ++at;
                }
                branch += atom;
            }
            shortest = std::min(shortest, branch);
            if (at < pattern.size() && pattern[at] == '|' && !failed) {
                ++at;
                continue;
            }
            break;
        }
        // At the top level only the end may stop the reading; a ')' that no group opened lands
        // here.
        if (depth == 0 && at != pattern.size())
            failed = true;
        return shortest == SIZE_MAX ? 0 : shortest;
    };
    size_t at = 0;
    const size_t shortest = alternatives(at, 0);
    return failed ? 0 : shortest;
}

std::vector<std::bitset<256>> MagicRegexReader::lineStart(const std::string& pattern, bool ignoreCase)
{
    std::vector<std::bitset<256>> start;
    // The search for '|' does not look at context, so one inside a bracket or after a backslash
    // also gives an empty answer, which only means less is ruled out.
    if (pattern.empty() || pattern.front() != '^' || pattern.find('|') != std::string::npos)
        return start;
    size_t at = 1;
    while (at < pattern.size()) {
        const unsigned char c = static_cast<unsigned char>(pattern[at]);
        std::bitset<256> set;
        if (c == '[') {
            const size_t end = bracketEnd(pattern, at);
            // A negated bracket also admits bytes past ASCII, so the line start ends before it.
            if (end == std::string::npos || pattern[at + 1] == '^')
                break;
            bool plain = true;
            for (size_t j = at + 1; j + 1 < end && plain; ++j) {
                const unsigned char first = static_cast<unsigned char>(pattern[j]);
                if (first == '[' && (pattern[j + 1] == ':' || pattern[j + 1] == '.' || pattern[j + 1] == '=')) {
                    // A range needs its last character before the closing ']': "[a-c]" sets a, b
                    // and c, while in "[a-]" the '-' is set as itself.
                    plain = false;
                } else if (j + 3 < end && pattern[j + 1] == '-') {
                    const unsigned char last = static_cast<unsigned char>(pattern[j + 2]);
                    // The counter is wider than a byte, so a range up to 0xff ends instead of
                    // wrapping to 0.
                    for (unsigned b = first; b <= last; ++b)
                        set.set(b);
                    j += 2;
                } else {
                    set.set(first);
                }
            }
            if (!plain)
                break;
            at = end;
        } else if (c == '\\') {
            if (at + 1 >= pattern.size() || !escapesItself(static_cast<unsigned char>(pattern[at + 1])))
                break;
            set.set(static_cast<unsigned char>(pattern[at + 1]));
            at += 2;
        } else if (c < 0x20 || c >= 0x7f || std::strchr(".[]()^$*+?{}|", c) != nullptr) {
            break;
        } else {
            set.set(c);
            ++at;
        }
        // If either case of a letter is in the set, both go in; otherwise data written in the
        // other case would be ruled out wrongly.
        if (ignoreCase) {
            for (unsigned b = 'A'; b <= 'Z'; ++b) {
                if (set.test(b) || set.test(b + 32)) {
                    set.set(b);
                    set.set(b + 32);
                }
            }
        }
        // An empty set, as the reversed range "[z-a]" leaves, ends the line start as a byte past
        // ASCII does.
        bool ascii = set.any();
        for (unsigned b = 0x80; b < 256 && ascii; ++b)
            ascii = !set.test(b);
        // A character that may be absent, or that a repeat follows, ends the run there.
        if (!ascii || (at < pattern.size() && std::strchr("*?{", pattern[at]) != nullptr))
            break;
        start.push_back(set);
        // The character before a '+' is there at least once, but what follows it has no fixed
        // place: "^[Gg]o+d" gives {G, g} and {o}, since the third character may be 'o' or 'd'.
        if (at < pattern.size() && pattern[at] == '+')
            break;
    }
    return start;
}
