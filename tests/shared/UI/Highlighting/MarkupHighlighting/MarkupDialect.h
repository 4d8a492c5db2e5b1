#pragma once

#include <ostream>

// The two markup languages the markup highlighter colours.
enum class Dialect { XML, HTML };

inline void PrintTo(Dialect dialect, std::ostream* os)
{
    *os << (dialect == Dialect::XML ? "XML" : "HTML");
}
