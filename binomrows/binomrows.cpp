// binomrows: print the first ten rows of the binomial triangle.
//
// Row k (counting from 0) holds C(k,0) .. C(k,k).  The numbers of a row are
// written back to back with nothing between them, one row per line, so the
// last line reads 193684126126843691.  Arguments and standard input are
// ignored; nothing is configurable.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main()
{
	// All 100 cells start at 0; only those on or below the diagonal are
	// ever computed or printed.  The largest value is C(9,4) = 126, far
	// below the limit of the cell type.
	std::int32_t triangle[10][10] = {};
	constexpr std::int32_t rows = 10;
	static_assert(rows <= sizeof triangle / sizeof triangle[0],
	    "the row count must never exceed the table's dimension");

	// Computing pass: each row is built from the one above it, which is
	// already complete.  In rows 0 and 1 the inner loop does nothing, so no
	// row before row 0 is ever read.
	for (std::int32_t i = 0; i < rows; i++) {
		triangle[i][0] = 1;
		triangle[i][i] = 1;
		for (std::int32_t j = 1; j < i; j++)
			triangle[i][j] =
			    triangle[i - 1][j - 1] + triangle[i - 1][j];
	}

	// Printing pass, only once the table is complete.  Nothing is flushed
	// here, so that a file or a pipe gets the text in as few writes as
	// the C library can manage.  A write error is sticky on the stream,
	// so the calls' results are not examined one by one; the check below
	// sees it.
	for (std::int32_t i = 0; i < rows; i++) {
		for (std::int32_t j = 0; j <= i; j++)
			std::printf("%d", triangle[i][j]);
		std::putchar('\n');
	}

	// Output is this program's whole job, so a failure to deliver it must
	// not end in a successful exit.  ferror() is checked as well as the
	// flush because the Windows C runtime fails inside printf() itself,
	// after which fflush() has nothing left to report.
	if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
		const int err = errno;
		if (err != 0)
			std::fprintf(stderr, "binomrows: write error: %s\n",
			    std::strerror(err));
		else
			std::fputs("binomrows: write error\n", stderr);
		return EXIT_FAILURE;
	}
	return EXIT_SUCCESS;
}
