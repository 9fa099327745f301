// The yardstick of the wall-time benchmark: a program that only runs the
// pause, built and linked exactly as quadratic is.
#include <cstdlib>

int main()
{
    std::system("PAUSE");
    return 0;
}
