// The yardstick of the start-up benchmark: a program that does nothing,
// built and linked exactly as hello and quadratic are.
int main()
{
    return 0;
}
