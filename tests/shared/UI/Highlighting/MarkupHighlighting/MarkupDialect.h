#pragma once

// The two markup languages the markup highlighter colours.
enum class Dialect { XML, HTML };
