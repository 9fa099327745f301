// hello: greets in Spanish, under the name GREETING_NAME (hello unless the
// build says otherwise).
#include "platform.hpp"

#include <cerrno>
#include <unistd.h>

int main()
{
    // write(2) and no stdio buffer: the greeting goes out in the same single
    // system call as through puts and a flush, and its result tells whether
    // the line reached standard output.
    static const char greeting[] = "Hola Mundo\n";
    const int error = write_all(STDOUT_FILENO, greeting, sizeof greeting - 1);
    if (error == 0)
        return 0;

    // A reader that went away is not worth a word.  Should the message not
    // get through either, there is nowhere left to say so.
    if (error != EPIPE) {
        static const char message[] = GREETING_NAME ": no se ha podido escribir en la salida estandar\n";
        write_all(STDERR_FILENO, message, sizeof message - 1);
    }
    return 1;
}
