// binomrows: print the first ten rows of the binomial triangle, the numbers
// of a row written back to back, one row a line.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main()
{
	constexpr std::int32_t rows = 10;
	std::int32_t triangle[rows][rows] = {};

	for (std::int32_t i = 0; i < rows; i++) {
		triangle[i][0] = 1;
		triangle[i][i] = 1;
		for (std::int32_t j = 1; j < i; j++)
			triangle[i][j] =
			    triangle[i - 1][j - 1] + triangle[i - 1][j];
	}

	// One printing pass through the C runtime's buffered stdout, flushed
	// only at the end: a file or a pipe gets the output in as few writes
	// as its size needs, and a failed write is seen once, there.
	for (std::int32_t i = 0; i < rows; i++) {
		for (std::int32_t j = 0; j <= i; j++)
			std::printf("%d", triangle[i][j]);
		std::putchar('\n');
	}

	// The Windows C runtime reports a failed write inside printf(), after
	// which fflush() has nothing left to report: ferror() sees it.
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
