// hello: greets in Spanish.
#include <cerrno>
#include <unistd.h>

int main()
{
    // One write(2) and no stdio buffer: the greeting is written in the same
    // single system call as through puts and a flush, its result tells at once
    // whether the line reached standard output, and the program imports two
    // symbols fewer, which is most of what its start-up costs beyond an empty
    // main.
    static const char greeting[] = "Hola Mundo\n";
    if (write(STDOUT_FILENO, greeting, sizeof greeting - 1) == sizeof greeting - 1)
        return 0;

    // A reader that went away is not worth a word.
    // Should the message not get through either, there is nowhere left to
    // say so.
    if (errno != EPIPE) {
        static const char message[] = "hello: no se ha podido escribir en la salida estandar\n";
        write(STDERR_FILENO, message, sizeof message - 1);
    }
    return 1;
}
