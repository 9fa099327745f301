// hello: greets in Spanish.
#include <cerrno>
#include <cstddef>
#include <unistd.h>

int main()
{
    // write(2) and no stdio buffer: the greeting goes out in the same single
    // system call as through puts and a flush, each result tells at once
    // whether the line reached standard output, and the program imports two
    // symbols fewer, which is most of what its start-up costs beyond an empty
    // main.  A write may take only part of the line (a nearly full file
    // system, a file size limit), so the rest is written until it is all out
    // or a write fails.
    static const char greeting[] = "Hola Mundo\n";
    const char* rest = greeting;
    std::size_t left = sizeof greeting - 1;
    int error = 0; // of the write that failed; 0 if it took nothing without one
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, rest, left);
        if (written <= 0) {
            error = written < 0 ? errno : 0;
            break;
        }
        rest += written;
        left -= static_cast<std::size_t>(written);
    }
    if (left == 0)
        return 0;

    // A reader that went away is not worth a word.
    // Should the message not get through either, there is nowhere left to
    // say so.
    if (error != EPIPE) {
        static const char message[] = "hello: no se ha podido escribir en la salida estandar\n";
        write(STDERR_FILENO, message, sizeof message - 1);
    }
    return 1;
}
