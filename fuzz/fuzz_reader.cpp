// libFuzzer target for the coefficient reader: whatever the input, every
// number the reader accepts is the one written in it, and it stops where a
// number ends.
#include "coefficient_reader.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool is_space(char c)
{
    return std::strchr(" \t\n\r\v\f", c) != nullptr && c != '\0';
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
    if (size == 0)
        return 0;
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (in == nullptr)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);

    for (long start = std::ftell(in);; start = std::ftell(in)) {
        std::int32_t value = 0;
        const ReadStatus status = read_coefficient(in, value);
        if (status != ReadStatus::ok)
            break;
        const auto end = static_cast<std::size_t>(std::ftell(in));
        auto token_start = static_cast<std::size_t>(start);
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
    std::fclose(in);
    return 0;
}
