"""quadratic through the real program: bytes, statuses and the pause."""

import resource
import signal
import subprocess
import tempfile
import unittest

from harness import (DIGITS_THEN_MORE, INPUT_ENDED, NOT_A_NUMBER, OUT_OF_RANGE, PAUSE_MARK, PROMPTS, RESULT,
                     WHOLE_RUN, PauseFolder, coefficient_message, equation_line, message, program,
                     result_text, run, solve_line, started_program)

QUADRATIC = [program("quadratic")]
ALL_PROMPTS = b"".join(PROMPTS)


def solve(text):
    return run(QUADRATIC, text.encode())


class WholeRun(unittest.TestCase):
    def test_bytes_of_a_whole_run(self):
        result = solve("1\n-3\n2\n")
        self.assertEqual(
            result.stdout,
            WHOLE_RUN + PAUSE_MARK,
        )
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.status, 0)
        self.assertEqual(result.pauses, 1)

    def test_arguments_are_ignored(self):
        for arguments in [["--help"], ["1", "2", "3"], [""]]:
            with self.subTest(arguments=arguments):
                with_arguments = run(QUADRATIC + arguments, b"1 -3 2\n")
                self.assertEqual((with_arguments.status, with_arguments.stdout, with_arguments.stderr),
                                 (0, solve("1 -3 2\n").stdout, b""))

    def test_equation_line_with_negative_coefficients(self):
        result = solve("-5 -7 -9")
        self.assertIn(f"\n{equation_line(-5, -7, -9)}\n".encode(), result.stdout)

    def test_extreme_coefficients_and_signs_are_read(self):
        result = solve("\f-2147483648\r\n+2147483647\v\t-0\n")
        self.assertIn(b"es: -2147483648*x*x + 2147483647*x + 0 = 0\n", result.stdout)
        self.assertEqual(result.status, 0)

    def test_three_numbers_on_one_line_serve_all_prompts_without_waiting(self):
        with started_program(QUADRATIC, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE) as process:
            process.stdin.write(b"1 -3 2\n")
            process.stdin.flush()
            # Standard input stays open: a read that wanted more would block.
            out, err = process.communicate(timeout=10)
        self.assertEqual(process.returncode, 0)
        self.assertTrue(out.startswith(ALL_PROMPTS + b"La ecuacion"))
        self.assertEqual(solve_line(out), RESULT.decode())

    def test_pause_runs_once_after_the_result_text(self):
        result = solve("1 2 1")
        self.assertEqual(result.pauses, 1)
        self.assertTrue(result.stdout.endswith(b"-1.000000 y -1.000000" + PAUSE_MARK))

    def test_the_status_of_the_pause_changes_nothing(self):
        # PAUSE as the manual page has it: whatever it returns, and when there is
        # none, the status is quadratic's own.
        pause = PauseFolder()
        try:
            for command, stdin, status in [("exit 0", b"1 2 1", 0), ("exit 1", b"1 2 1", 0),
                                           ("exit 7", b"1 2 1", 0), (None, b"1 2 1", 0),
                                           ("exit 0", b"1.5", 1), ("exit 1", b"1.5", 1)]:
                with self.subTest(pause=command, stdin=stdin):
                    pause.set_script(command and command + "\n")
                    self.assertEqual(run(QUADRATIC, stdin, pause=pause).status, status)
        finally:
            pause.close()


class Signals(unittest.TestCase):
    def test_ctrl_c_and_ctrl_backslash_at_the_pause_end_only_the_pause(self):
        # As the terminal does, the signal goes to the whole process group.
        for signal_name in ("INT", "QUIT"):
            with self.subTest(signal=signal_name):
                pause = PauseFolder(f"kill -{signal_name} 0\nsleep 5\n")
                try:
                    # The harness gives it a process group of its own, which
                    # the signal does not leave.
                    result = run(QUADRATIC, b"1 -3 2", pause=pause)
                finally:
                    pause.close()
                self.assertEqual(result.status, 0)
                self.assertTrue(result.stdout.endswith(RESULT),
                                result.stdout)

    def test_killed_before_the_pause_does_not_run_it(self):
        def file_size_limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (10, 10))

        with tempfile.TemporaryFile() as file:
            result = run(QUADRATIC, b"1 -3 2", stdout=file, preexec_fn=file_size_limit)
        self.assertEqual((result.status, result.pauses), (-signal.SIGXFSZ, 0))



class Roots(unittest.TestCase):
    TABLE = [
        ("1 -3 2", "2.000000", "1.000000"),
        ("2 -4 -6", "3.000000", "-1.000000"),
        ("3 5 -2", "0.333333", "-2.000000"),
        ("-1 0 4", "-2.000000", "2.000000"),
        ("1 2 1", "-1.000000", "-1.000000"),
        ("1 -200 1", "199.994995", "0.005000"),
        ("1 0 1", "-nan", "-nan"),
        ("-1 0 -1", "-nan", "-nan"),
        ("0 2 5", "-nan", "-inf"),
        ("0 -2 5", "inf", "-nan"),
        ("0 0 5", "-nan", "-nan"),
        # a = 0 at the int32 extremes: -b is exact, 2^31 for b = -2^31
        ("0 -2147483648 -2147483648", "inf", "-nan"),
        ("0 2147483647 2147483647", "-nan", "-inf"),
        ("0 -2147483647 0", "inf", "-nan"),
        # D < 0 at the extremes, and D >= 2^64
        ("2147483647 0 2147483647", "-nan", "-nan"),
        ("-2147483648 93183 2147483647", "-0.999978", "1.000022"),
        # b*b and -b are exact, not wrapped to 32 bits
        ("1 65536 0", "0.000000", "-65536.000000"),
        ("1 -2147483648 0", "2147483648.000000", "0.000000"),
        # an exact zero root takes the sign of a
        ("-1 2 0", "-0.000000", "2.000000"),
        ("-3 0 0", "-0.000000", "-0.000000"),
        # a root too small for six decimals keeps its own sign
        ("1 2147483647 1", "-0.000000", "-2147483648.000000"),
    ]

    def test_table(self):
        for coefficients, first, second in self.TABLE:
            with self.subTest(coefficients=coefficients):
                result = solve(coefficients)
                self.assertEqual(solve_line(result.stdout), result_text(first, second))
                self.assertEqual(result.status, 0)

    def test_the_same_bytes_into_a_file(self):
        for coefficients in ("1 0 1", "-1 0 -1", "0 2 5", "-1 2 0"):
            with self.subTest(coefficients=coefficients), tempfile.TemporaryFile() as file:
                into_file = run(QUADRATIC, coefficients.encode(), stdout=file)
                file.seek(0)
                self.assertEqual(file.read(), solve(coefficients).stdout)
                self.assertEqual(into_file.status, 0)


class Grammar(unittest.TestCase):
    """The reader's grammar, byte class by byte class, before a number, after
    its sign, inside it and after it."""

    # A member of each class: what "%d" skips, the signs, digits, NUL, and
    # bytes above 0x7f (the lead and the end of UTF-8, and 0xff).
    CLASSES = {"blank": [b" ", b"\t", b"\n", b"\v", b"\f", b"\r"], "sign": [b"+", b"-"], "digit": [b"7"],
               "NUL": [b"\0"], "above 0x7f": [b"\xc3", b"\xa1", b"\xff"]}
    NOT_A_NUMBER = f"el primer coeficiente {NOT_A_NUMBER}"
    GARBAGE = f"el primer coeficiente {DIGITS_THEN_MORE}"
    # where the byte goes, and what each class gives there: None for a
    # solved equation
    POSITIONS = {
        "before": (lambda x: x + b"5 1 2", {"blank": None, "sign": None, "digit": None,
                                           "NUL": NOT_A_NUMBER, "above 0x7f": NOT_A_NUMBER}),
        "after the sign": (lambda x: b"-" + x + b"5 1 2", {"blank": NOT_A_NUMBER, "sign": NOT_A_NUMBER,
                                                           "digit": None, "NUL": NOT_A_NUMBER,
                                                           "above 0x7f": NOT_A_NUMBER}),
        "inside": (lambda x: b"1" + x + b"2 3 4", {"blank": None, "sign": GARBAGE, "digit": None,
                                                   "NUL": GARBAGE, "above 0x7f": GARBAGE}),
        "after": (lambda x: b"5" + x + b" 1 2", {"blank": None, "sign": GARBAGE, "digit": None,
                                                 "NUL": GARBAGE, "above 0x7f": GARBAGE}),
    }

    def test_each_class_at_each_position(self):
        for position, (place, outcomes) in self.POSITIONS.items():
            for name, members in self.CLASSES.items():
                for byte in members:
                    with self.subTest(position=position, byte=byte):
                        result = run(QUADRATIC, place(byte))
                        message = outcomes[name]
                        if message is None:
                            self.assertEqual((result.status, result.stderr), (0, b""))
                            self.assertTrue(result.stdout.startswith(ALL_PROMPTS + b"La ecuacion"))
                        else:
                            self.assertEqual((result.status, result.stdout, result.stderr),
                                             (1, PROMPTS[0] + PAUSE_MARK, f"quadratic: {message}\n".encode()))


class Extremes(unittest.TestCase):
    def test_each_coefficient_at_the_int32_extremes_and_zero(self):
        for position, ordinal in enumerate(("primer", "segundo", "tercer")):
            for value in (-2147483648, 2147483647, 0):
                coefficients = [1, -3, 2]
                coefficients[position] = value
                with self.subTest(coefficient=ordinal, value=value):
                    result = solve(" ".join(map(str, coefficients)))
                    a, b, c = coefficients
                    self.assertEqual(result.status, 0)
                    self.assertIn(f"\n{equation_line(a, b, c)}\n".encode(),
                                  result.stdout)
            for value in (-2147483649, 2147483648):
                coefficients = ["1", "-3", "2"]
                coefficients[position] = str(value)
                with self.subTest(coefficient=ordinal, value=value):
                    result = solve(" ".join(coefficients))
                    self.assertEqual((result.status, result.stderr),
                                     (1, coefficient_message(ordinal, OUT_OF_RANGE)))


class BadInput(unittest.TestCase):
    # input, prompts written, coefficient named, the reason
    TABLE = [
        ("", 1, "primer", INPUT_ENDED),
        (" \t\r\n", 1, "primer", INPUT_ENDED),
        ("abc", 1, "primer", NOT_A_NUMBER),
        ("1.5", 1, "primer", DIGITS_THEN_MORE),
        ("3x 1 2", 1, "primer", DIGITS_THEN_MORE),
        ("0x10", 1, "primer", DIGITS_THEN_MORE),
        ("2147483648", 1, "primer", OUT_OF_RANGE),
        ("-2147483649", 1, "primer", OUT_OF_RANGE),
        ("99999999999999999999", 1, "primer", OUT_OF_RANGE),
        ("1 -", 2, "segundo", NOT_A_NUMBER),
        ("1 2", 3, "tercer", INPUT_ENDED),
        ("1 2 +", 3, "tercer", NOT_A_NUMBER),
        ("1 2 3,", 3, "tercer", DIGITS_THEN_MORE),
    ]

    def check_refused(self, result, prompts, ordinal, reason):
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout, b"".join(PROMPTS[:prompts]) + PAUSE_MARK)
        self.assertEqual(result.stderr, coefficient_message(ordinal, reason))
        self.assertEqual(result.pauses, 1)

    def test_table(self):
        for text, prompts, ordinal, reason in self.TABLE:
            with self.subTest(text=text):
                self.check_refused(solve(text), prompts, ordinal, reason)

    def test_whole_messages(self):
        # Byte for byte, as the manual pages quote them.
        for text, line in [("1.5", b"quadratic: el primer coeficiente no es un numero entero: lleva caracteres "
                                    b"tras las cifras\n"),
                           ("1 2147483648", b"quadratic: el segundo coeficiente esta fuera del rango de "
                                            b"-2147483648 a 2147483647\n")]:
            with self.subTest(text=text):
                self.assertEqual(solve(text).stderr, line)

    def test_two_million_digits_are_refused_or_read_through(self):
        # Refused, or read through to the number after the zeros; the run's
        # wait limit (harness.run) is there for a hang, and a parser that
        # went back over the digits it had read would need some 10^12 steps.
        for text, reason in [("7" * 2_000_000, OUT_OF_RANGE),
                             ("0" * 2_000_000 + "5 1 2", None)]:
            with self.subTest(text=text[:3] + "..."):
                result = solve(text)
                if reason:
                    self.check_refused(result, 1, "primer", reason)
                else:
                    self.assertIn(b"es: 5*x*x + 1*x + 2 = 0\n", result.stdout)


if __name__ == "__main__":
    unittest.main()
