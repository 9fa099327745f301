// quadratic: asks for the integer coefficients of a*x*x + b*x + c = 0,
// echoes the equation, prints both roots and runs the command "PAUSE".
#include "output.hpp"
#include "coefficient_reader.hpp"
#include "file_descriptor_input.hpp"
#include "ieee_arithmetic.hpp"
#include "roots.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

struct Question {
    std::string_view prompt;
    std::string_view ordinal;
    std::int32_t* answer;
};

} // namespace

int main()
{
    use_default_floating_point_environment();
    Output output(STDOUT_FILENO);
    // Before the program waits for input, whatever standard output is (a
    // pipe into tee, a file), the prompt that asks for it is out.
    FileDescriptorInput input(STDIN_FILENO, output);
    Coefficients q{};
    const Question questions[] = {
        {"Introduzca el primer coeficiente:  \n", "primer", &q.a},
        {"Introduzca el segundo coeficiente:  \n", "segundo", &q.b},
        {"Introduzca el tercer coeficiente:  \n", "tercer", &q.c},
    };
    const Question* unanswered = nullptr;
    ReadStatus status = ReadStatus::ok;
    for (const Question& question : questions) {
        output.append(question.prompt);
        status = read_coefficient(input, *question.answer);
        if (status != ReadStatus::ok) {
            unanswered = &question;
            break;
        }
    }

    // The reading is over: a seekable standard input is left just past the
    // last byte taken, for the pause and whatever reads it next, before
    // anything is written that could end the process.
    input.give_back_unread();

    if (unanswered) {
        // What has been written comes first in a pipe or file shared with
        // standard error.
        output.flush();
        report({"el ", unanswered->ordinal, " coeficiente ", describe(status)});
    } else {
        output.append("La ecuacion que tenemos es: ");
        output.append_decimal(q.a);
        output.append("*x*x + ");
        output.append_decimal(q.b);
        output.append("*x + ");
        output.append_decimal(q.c);
        output.append(" = 0\n");
        const Roots roots = solve_quadratic(q);
        // A binary32 takes at most 47 characters in %f (-3.4e38 and six
        // decimals): 116 in all.
        char result[128];
        const int length = std::snprintf(result, sizeof result, "x toma el valor de %f y %f",
                                         widened(roots.first), widened(roots.second));
        output.append({result, static_cast<std::size_t>(length)});
    }
    // The result must be on the screen before the pause waits for a key,
    // and the user told before it if it could not be written.
    output.flush();
    // A reader that went away is not worth a message.
    if (!output.ok() && output.error() != EPIPE)
        report({"no se ha podido escribir en la salida estandar"});

    std::system("PAUSE");

    return unanswered || !output.ok() ? 1 : 0;
}
