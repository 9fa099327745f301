// libFuzzer target for the coefficient reader as the program runs it, on a
// file descriptor: whatever the input, every number the reader accepts is
// the one written in it, it stops where a number ends, and the bytes it
// read ahead are given back.  An odd first byte puts a page of white space
// before the rest, so that the scan and the number cross a refill of the
// reader's 4096-byte buffer.
#include "coefficient_reader.hpp"
#include "file_descriptor_input.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

bool oracle_is_space(char c)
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
    std::string text;
    if (size > 0 && data[0] % 2 == 1)
        text.assign(4090 + data[0] % 13, data[0] % 4 == 1 ? ' ' : '\n');
    text.append(reinterpret_cast<const char*>(data), size);

    const int fd = memfd_create("fuzz_reader", 0);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        lseek(fd, 0, SEEK_SET) != 0)
        __builtin_trap();
    // Nothing is ever gathered in it, so its flushes write nothing.
    Output no_prompts(-1);
    FileDescriptorInput in(fd, no_prompts);
    // Where the next reader of the file starts, once the unread bytes are back.
    const auto position = [&] {
        in.give_back_unread();
        return static_cast<std::size_t>(lseek(fd, 0, SEEK_CUR));
    };

    for (std::size_t start = position();; start = position()) {
        std::int32_t value = 0;
        if (read_coefficient(in, value) != ReadStatus::ok)
            break;
        const std::size_t end = position();
        std::size_t token_start = start;
        while (token_start < end && oracle_is_space(text[token_start]))
            ++token_start;
        // The number ends at white space or at the end of the input.
        if (end < text.size() && !oracle_is_space(text[end]))
            __builtin_trap();
        char printed[16];
        std::snprintf(printed, sizeof printed, "%d", value);
        if (canonical(text.substr(token_start, end - token_start)) != printed)
            __builtin_trap();
    }
    close(fd);
    return 0;
}
