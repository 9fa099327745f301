#pragma once

// White space as "%d" skips it: blank, or one of \t \n \v \f \r (9 to 13).
inline bool is_space(int c)
{
    return c == ' ' || static_cast<unsigned>(c - '\t') <= '\r' - '\t';
}
