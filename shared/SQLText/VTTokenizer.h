#pragma once

// Common base of the tokenizers (SQL, XML, HTML), so that a highlighter can hold any of them.
class VTTokenizer
{
public:
    VTTokenizer() = default;
    VTTokenizer(const VTTokenizer&) = default;
    VTTokenizer& operator=(const VTTokenizer&) = default;
    virtual ~VTTokenizer();
};
