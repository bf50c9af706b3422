// Linked into each program's faulty twin, PROGRAM-faulty
// (tests/CMakeLists.txt), whose probes show that the driver's checks of
// effects, writes and memcheck fail what they exist to catch.  Before main()
// it does one fault for each, which none of the other checks sees, and
// leaves the output's bytes alone: standard output unbuffered (writes: one
// write a printf), a file opened on Linux or a DLL loaded on Windows
// (effects), and a block leaked (memcheck).

#include <cstdio>
#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#endif

namespace
{

void *volatile leaked = nullptr;

struct Faults {
	Faults()
	{
		std::setvbuf(stdout, nullptr, _IONBF, 0);
#ifdef _WIN32
		LoadLibraryA("version.dll");
#else
		if (std::FILE *file = std::fopen("/etc/hostname", "r"))
			std::fclose(file);
#endif
		leaked = std::malloc(64);
		leaked = nullptr;
	}
};

const Faults faults;

}  // namespace
