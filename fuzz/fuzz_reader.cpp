// libFuzzer target for the coefficient reader: whatever the input, every
// number the reader accepts is the one written in it, and it stops where a
// number ends.
#include "coefficient_reader.hpp"
#include "input_source.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool is_space(char c)
{
    return c != '\0' && std::strchr(" \t\n\r\v\f", c) != nullptr;
}

// The digits of a token as "%d" would print its value: no plus sign, no
// leading zeros, no minus sign on zero.
std::string canonical(std::string token)
{
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.erase(0, 1);
    }
    const std::size_t first = token.find_first_not_of('0');
    token = first == std::string::npos ? "0" : token.substr(first);
    return negative && token != "0" ? "-" + token : token;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemoryInput in(data, size);
    const char* text = reinterpret_cast<const char*>(data);

    for (std::size_t start = in.position();; start = in.position()) {
        std::int32_t value = 0;
        if (read_coefficient(in, value) != ReadStatus::ok)
            break;
        const std::size_t end = in.position();
        std::size_t token_start = start;
        while (token_start < end && is_space(text[token_start]))
            ++token_start;
        // The number ends at white space or at the end of the input.
        if (end < size && !is_space(text[end]))
            __builtin_trap();
        char printed[16];
        std::snprintf(printed, sizeof printed, "%d", value);
        if (canonical(std::string(text + token_start, end - token_start)) != printed)
            __builtin_trap();
    }
    return 0;
}
