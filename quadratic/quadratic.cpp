// quadratic: asks for the integer coefficients of a*x*x + b*x + c = 0,
// echoes the equation, prints both roots and runs the command "PAUSE".
#include "coefficient_reader.hpp"
#include "roots.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Prompts for one coefficient and reads it; says what is wrong with it if it
// cannot be taken.
bool ask(const char* prompt, const char* ordinal, std::int32_t& coefficient)
{
    std::puts(prompt);
    const ReadStatus status = read_coefficient(stdin, coefficient);
    if (status == ReadStatus::ok)
        return true;
    std::fprintf(stderr, "quadratic: el %s coeficiente %s\n", ordinal, describe(status));
    return false;
}

// Empties the output buffer and tells whether everything written so far has
// reached standard output.
bool flush_output(int& error)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    error = errno;
    return false;
}

} // namespace

int main()
{
    Coefficients q{};
    const bool have_equation = ask("Introduzca el primer coeficiente:  ", "primer", q.a) &&
                               ask("Introduzca el segundo coeficiente:  ", "segundo", q.b) &&
                               ask("Introduzca el tercer coeficiente:  ", "tercer", q.c);
    if (have_equation) {
        std::printf("La ecuacion que tenemos es: %d*x*x + %d*x + %d = 0\n", q.a, q.b, q.c);
        const Roots roots = solve_quadratic(q);
        std::printf("x toma el valor de %f y %f", static_cast<double>(roots.first),
                    static_cast<double>(roots.second));
    }

    // The result must be on the screen before the pause waits for a key.
    int write_error = 0;
    const bool written = flush_output(write_error);

    std::system("PAUSE");

    if (!written) {
        // A reader that went away is not worth a message.
        if (write_error != EPIPE)
            std::fputs("quadratic: no se ha podido escribir en la salida estandar\n", stderr);
        return 1;
    }
    return have_equation ? 0 : 1;
}
