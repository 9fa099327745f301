// quadratic: asks for the integer coefficients of a*x*x + b*x + c = 0,
// echoes the equation, prints both roots and runs the command "PAUSE".
#include "coefficient_reader.hpp"
#include "input_source.hpp"
#include "roots.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Whether everything written to standard output so far got there, and the
// error of the first write that did not.  Results are checked call by call,
// rather than through ferror(stdout), and the messages go out with dprintf:
// each glibc symbol a program imports costs its start-up a symbol lookup.
struct OutputStatus {
    bool ok = true;
    int error = 0;

    void note(bool succeeded)
    {
        if (!succeeded && ok) {
            ok = false;
            error = errno;
        }
    }

    // Standard output is the only stream written to, so flushing every
    // stream flushes just that one.
    void flush() { note(std::fflush(nullptr) == 0); }
};

// Before the program waits for input, whatever standard output is (a pipe
// into tee, a file), the prompt that asks for it is out.
void flush_before_read(void* output)
{
    static_cast<OutputStatus*>(output)->flush();
}

// Prompts for one coefficient and reads it; says what is wrong with it if it
// cannot be taken.
bool ask(const char* prompt, const char* ordinal, std::int32_t& coefficient,
         FileDescriptorInput& input, OutputStatus& output)
{
    output.note(std::puts(prompt) >= 0);
    const ReadStatus status = read_coefficient(input, coefficient);
    if (status == ReadStatus::ok)
        return true;
    // What has been written comes first in a pipe or file shared with stderr.
    output.flush();
    dprintf(STDERR_FILENO, "quadratic: el %s coeficiente %s\n", ordinal, describe(status));
    return false;
}

} // namespace

int main()
{
    OutputStatus output;
    FileDescriptorInput input(STDIN_FILENO, flush_before_read, &output);
    Coefficients q{};
    const bool have_equation =
        ask("Introduzca el primer coeficiente:  ", "primer", q.a, input, output) &&
        ask("Introduzca el segundo coeficiente:  ", "segundo", q.b, input, output) &&
        ask("Introduzca el tercer coeficiente:  ", "tercer", q.c, input, output);
    if (have_equation) {
        output.note(std::printf("La ecuacion que tenemos es: %d*x*x + %d*x + %d = 0\n", q.a, q.b,
                                q.c) >= 0);
        const Roots roots = solve_quadratic(q);
        output.note(std::printf("x toma el valor de %f y %f", static_cast<double>(roots.first),
                                static_cast<double>(roots.second)) >= 0);
    }

    // A seekable standard input is left just past the last byte taken, for
    // the pause and whatever reads it next.
    input.give_back_unread();
    // The result must be on the screen before the pause waits for a key.
    output.flush();

    std::system("PAUSE");

    if (!output.ok) {
        // A reader that went away is not worth a message.
        if (output.error != EPIPE)
            dprintf(STDERR_FILENO, "quadratic: no se ha podido escribir en la salida estandar\n");
        return 1;
    }
    return have_equation ? 0 : 1;
}
