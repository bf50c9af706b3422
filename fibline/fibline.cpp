// fibline: print a heading in Chinese, then the first twenty Fibonacci
// numbers, starting 1, 1, on one line, each followed by a comma.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// "斐波那契数列的前20项是：", kept as its GBK bytes so that no compiler
// re-encodes it.  "20" stands apart: "\xA020" would be one over-long escape.
static constexpr char heading[] =
    "\xEC\xB3\xB2\xA8\xC4\xC7\xC6\xF5\xCA\xFD\xC1\xD0\xB5\xC4\xC7\xB0"
    "20"
    "\xCF\xEE\xCA\xC7\xA3\xBA";

int main()
{
	constexpr std::int32_t count = 20;
	std::int32_t terms[count] = {};

	terms[0] = 1;
	terms[1] = 1;
	for (std::int32_t i = 2; i < count; i++)
		terms[i] = terms[i - 1] + terms[i - 2];

	// One printing pass through the C runtime's buffered stdout, flushed
	// only at the end: a file or a pipe gets the output in as few writes
	// as its size needs, and a failed write is seen once, there.
	std::puts(heading);
	for (const std::int32_t term : terms)
		std::printf("%d,", term);
	std::putchar('\n');

	// The Windows C runtime reports a failed write inside printf(), after
	// which fflush() has nothing left to report: ferror() sees it.
	if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
		const int err = errno;
		if (err != 0)
			std::fprintf(stderr, "fibline: write error: %s\n",
			    std::strerror(err));
		else
			std::fputs("fibline: write error\n", stderr);
		return EXIT_FAILURE;
	}
	return EXIT_SUCCESS;
}
