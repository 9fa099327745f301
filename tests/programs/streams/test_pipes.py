"""Both programs on pipes: a reader that goes away, the order of what
two streams share, each prompt before its answer."""

import os
import select
import subprocess
import tempfile
import unittest

from harness import (EQUATION, NOT_A_NUMBER, PAUSE_MARK, PROMPTS, RESULT, WHOLE_RUN, coefficient_message,
                     greeting_name, program, run, started_program)

HELLO = [program("hello")]
GREETING_NAME = greeting_name()
QUADRATIC = [program("quadratic")]


class ClosedPipe(unittest.TestCase):
    """A reader that went away: the programs end as a Unix filter does,
    killed by SIGPIPE, or, where SIGPIPE is ignored, with status 1; no message."""

    def test_closed_pipe(self):
        for name, argv, stdin in [(GREETING_NAME, HELLO, b""), ("quadratic", QUADRATIC, b"1 -3 2")]:
            for ignore in (False, True):
                with self.subTest(program=name, sigpipe_ignored=ignore):
                    read_end, write_end = os.pipe()
                    os.close(read_end)
                    try:
                        trap = 'trap "" PIPE; ' if ignore else ""
                        result = run(argv, stdin, stdout=write_end, shell_wrap=trap + 'exec "$@"')
                    finally:
                        os.close(write_end)
                    self.assertEqual(result.status, 1 if ignore else -13)
                    if name == "quadratic":  # killed before the pause
                        self.assertEqual(result.pauses, 1 if ignore else 0)
                    self.assertEqual(result.stderr, b"")

    def test_quadratic_into_head(self):
        result = run(QUADRATIC, b"1 -3 2", shell_wrap='"$@" | head -c 10')
        self.assertEqual(result.stdout, PROMPTS[0][:10])
        self.assertNotIn(b"quadratic:", result.stderr)



class Dialogue(unittest.TestCase):
    """How the dialogue meets pipes and files."""

    def test_one_pipe_or_file_for_stdout_and_stderr_keeps_the_order(self):
        expected = (PROMPTS[0] + PROMPTS[1]
                    + coefficient_message("segundo", NOT_A_NUMBER) + PAUSE_MARK)
        result = run(QUADRATIC, b"1 x\n", stderr=subprocess.STDOUT)
        self.assertEqual(result.stdout, expected)
        with tempfile.TemporaryFile() as file:
            run(QUADRATIC, b"1 x\n", stdout=file, stderr=subprocess.STDOUT)
            file.seek(0)
            self.assertEqual(file.read(), expected)

    def test_standard_error_without_a_reader_changes_nothing_without_a_message(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = run(QUADRATIC, b"1 -3 2\n", stderr=write_end)
        finally:
            os.close(write_end)
        self.assertEqual((result.status, result.pauses), (0, 1))
        self.assertEqual(result.stdout, WHOLE_RUN + PAUSE_MARK)

    def test_each_prompt_is_out_before_its_answer_is_read(self):
        with started_program(QUADRATIC, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL) as process:
            seen = b""
            for prompt, answer in zip(PROMPTS, [b"1\n", b"-3\n", b"2\n"]):
                # quadratic waits on its empty standard input meanwhile.
                while len(seen) < len(prompt):
                    ready, _, _ = select.select([process.stdout], [], [], 10)
                    self.assertTrue(ready, f"no prompt while quadratic waits; got {seen!r}")
                    chunk = os.read(process.stdout.fileno(), len(prompt) - len(seen))
                    self.assertTrue(chunk, f"standard output ended before the prompt; got {seen!r}")
                    seen += chunk
                self.assertEqual(seen, prompt)
                seen = b""
                process.stdin.write(answer)
                process.stdin.flush()
            process.stdin.close()
            process.stdin = None
            rest, _ = process.communicate(timeout=10)
            self.assertEqual(process.returncode, 0)
        self.assertEqual(rest, EQUATION + RESULT + PAUSE_MARK)


if __name__ == "__main__":
    unittest.main()
