/*
 * Words each reading outcome as a Spanish predicate; the views refer to string literals, so they
 * stay valid for the whole run.
 */
#include "coefficient_reader.hpp"

std::string_view describe(ReadStatus status)
{
    switch (status) {
    case ReadStatus::ok:
        return "es valido";
    case ReadStatus::end_of_input:
        return "no se ha introducido: la entrada ha terminado";
    case ReadStatus::read_error:
        return "no se ha podido leer de la entrada estandar";
    case ReadStatus::not_a_number:
        return "no es un numero entero";
    case ReadStatus::trailing_garbage:
        return "no es un numero entero: lleva caracteres tras las cifras";
    case ReadStatus::out_of_range:
        return "esta fuera del rango de -2147483648 a 2147483647";
    }
    // Reached only by a value that matches no enumerator.
    return "no es valido";
}
