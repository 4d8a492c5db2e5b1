/*
 * Defines the virtual destructor of the tokenizers' common base out of line.
 */
#include "VTTokenizer.h"

VTTokenizer::~VTTokenizer() = default;
