/*
 * The floor for a program's cost: its exact output, precomputed at build
 * time, written with a single write(2) by a static program on musl, the
 * C runtime with the least start-up.  Nothing prints those bytes for less.
 * bytes.h, generated from the program's expected output, defines `output`.
 */
#include <unistd.h>

#include "bytes.h"

int main(void)
{
	ssize_t n = write(STDOUT_FILENO, output, sizeof output);

	return n == (ssize_t)sizeof output ? 0 : 1;
}
