// hello: greets in Spanish.
#include <cerrno>
#include <cstdio>

int main()
{
    std::puts("Hola Mundo");

    // The greeting is still in the buffer: only the flush shows whether it
    // reached standard output.  A reader that went away is not worth a word.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (errno != EPIPE)
            std::fputs("hello: no se ha podido escribir en la salida estandar\n", stderr);
        return 1;
    }
    return 0;
}
