// fibline: print a heading in Chinese, then the first twenty Fibonacci
// numbers on one line, each followed by a comma.
//
// The sequence starts 1, 1; the twentieth and largest number is 6765.
// Arguments and standard input are ignored; nothing is configurable.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// "斐波那契数列的前20项是：" (the first 20 terms of the Fibonacci sequence
// are), kept as its GBK bytes so that no compiler re-encodes it, whatever
// the source or execution character set.  The digits 20 stand in a literal
// of their own: "\xA0" "20" is three bytes, where "\xA020" would be one
// over-long escape.  The last character is the full-width colon, GBK A3 BA.
static constexpr char heading[] =
    "\xEC\xB3\xB2\xA8\xC4\xC7\xC6\xF5\xCA\xFD\xC1\xD0\xB5\xC4\xC7\xB0"
    "20"
    "\xCF\xEE\xCA\xC7\xA3\xBA";
static_assert(sizeof heading == 24 + 1, "the heading is 24 GBK bytes");

int main()
{
	std::int32_t terms[20];  // every cell is written before it is read

	// Computing pass.
	terms[0] = 1;
	terms[1] = 1;
	for (std::int32_t i = 2; i <= 19; i++)
		terms[i] = terms[i - 1] + terms[i - 2];

	// Printing pass, only once the table is complete.  Nothing is flushed
	// here, so that a file or a pipe gets the text in as few writes as
	// the C library can manage.  A write error is sticky on the stream,
	// so the calls' results are not examined one by one; the check below
	// sees it.
	// The heading goes out as stored, with no conversion of character set;
	// the comma follows every number, the last one included.
	std::puts(heading);
	for (std::int32_t i = 0; i <= 19; i++)
		std::printf("%d,", terms[i]);
	std::putchar('\n');

	// Output is this program's whole job, so a failure to deliver it must
	// not end in a successful exit.  ferror() is checked as well as the
	// flush because the Windows C runtime fails inside printf() itself,
	// after which fflush() has nothing left to report.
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
