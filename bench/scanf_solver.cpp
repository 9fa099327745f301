// The yardstick of the reading benchmark: the textbook solver, three
// scanf("%d") and the formula, built plainly (-O2).
#include <cmath>
#include <cstdio>

int main()
{
    int a, b, c;
    std::puts("Introduzca el primer coeficiente:  ");
    std::scanf("%d", &a);
    std::puts("Introduzca el segundo coeficiente:  ");
    std::scanf("%d", &b);
    std::puts("Introduzca el tercer coeficiente:  ");
    std::scanf("%d", &c);
    std::printf("La ecuacion que tenemos es: %d*x*x + %d*x + %d = 0\n", a, b, c);
    const double s = std::sqrt(b * b - 4 * a * c);
    const float x1 = static_cast<float>((-b + s) / (2.0 * a));
    const float x2 = static_cast<float>((-b - s) / (2.0 * a));
    std::printf("x toma el valor de %f y %f", x1, x2);
    return 0;
}
