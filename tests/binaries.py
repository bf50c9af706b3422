#!/usr/bin/env python3
"""Checks a built program against the policy of its kind of build, read from the program itself
and from its own object files.

usage: binaries.py KIND PROGRAM [--nm NM --objects OBJECT...] [--machine elf:N]
                   [--version X.Y.Z --product NAME --page PAGE --licence LICENSE]
       binaries.py KIND --missing [--machine elf:N]

KIND is declared once per build (NUMTABLES_KIND in CMakePresets.json, its default in
CMakeLists.txt), never guessed from the flags that should produce it, so that a build whose flags
went wrong is judged by what it was meant to be.  The policy:

own calls      what the program's own object files (--objects, read with the build's nm) take
               from the C library or the system: only what writing its output and its error line
               needs (OWN_CALLS).  An allocation, the environment, a locale, a file, a clock, the
               console or the loader fails, named.  What the runtime brings with it (MinGW's
               start-up imports malloc) is not the program's, so it is not judged.
every ELF      no executable stack (a PT_GNU_STACK without X), no PT_LOAD segment both writable
               and executable, RELRO (PT_GNU_RELRO), and BIND_NOW where there is a dynamic
               section (a static program has nothing left to bind);
dynamic        a program interpreter and NEEDED libc.so.6 alone;
sanitize       a program interpreter and NEEDED libc.so.6 and its sanitizers' runtimes alone;
static         no program interpreter, no dynamic section, the ELF machine that its toolchain
               declares (--machine elf:N, N its e_machine);
windows        a PE32+ x86-64 console program with DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT,
               importing KERNEL32.dll and msvcrt.dll alone (what every Windows has), with the
               version fields that Explorer shows taken from their sources: the release's version
               and package (--version, --product), the manual page's .Nd line (--page) and
               LICENSE's Copyright line (--licence);
instructions   every x86-64 program, the .exe too, and a static aarch64 one, uses only its
               processor's baseline (BASELINES, below, says how each is read), so that a build
               tuned for the builder's processor fails.

PIE and the stack protector of the dynamic build are hardening-check's, on the .deb's programs.
It prints what it checked, and a FAIL line for each breach, and exits 1 if there was one.
"""

import argparse
import re
import shutil
import subprocess
import sys
from pathlib import Path

# What a program's own object file may take from outside it, as each C library and compiler names
# it: writing through the C library's buffered stdout, and the error line (errno, strerror) on
# stderr; what the compilers make of those calls (fwrite for a constant fputs, the _chk forms of
# Debian's hardening, MinGW's own printf), of an array's initialisation (memset) and of a function
# (the stack protector; MinGW's __main, which runs the constructors; its stack probe).
OWN_CALLS = re.compile(
    r"(__mingw_|__)?v?f?printf(_chk)?|f?puts|f?putc|putchar|fwrite|fflush|ferror|strerror"
    r"|__errno_location|__errno|_errno|stdout|stderr|__acrt_iob_func|__iob_func"
    r"|mem(set|cpy|move)|__stack_chk_(fail|guard)|__main|___chkstk_ms"
)
# The sanitize kind's instrumentation calls its runtimes besides.
SANITIZER_CALLS = re.compile(r"__(asan|ubsan|sanitizer)_\w+")
# What a call outside OWN_CALLS does, for the failure to say; the first that matches.
BREACHES = [
    (
        r"(m|c|re|aligned_|_aligned_)alloc|free|posix_memalign|strn?dup|_Zn[wa]\w*|_Zd[la]\w*",
        "allocates memory",
    ),
    (r"(_w|secure_)?getenv(_s)?|_?environ|__p__environ|_?putenv|setenv", "reads the environment"),
    (r"_?w?setlocale|localeconv|newlocale|uselocale|nl_langinfo|__ctype_\w+", "uses a locale"),
    (r"_?w?f?open(at)?(64)?|creat|freopen|CreateFile\w*|_?stat\w*", "opens a file"),
    (r"_?time(64)?|clock(_gettime)?|gettimeofday|localtime\w*|GetSystemTime\w*", "reads a clock"),
    (r"_?isatty|ioctl|tc[gs]etattr|\w*Console\w*", "asks about its console"),
    (r"dlopen|dlsym|LoadLibrary\w*|GetProcAddress|GetModuleHandle\w*", "loads code"),
]
SANITIZER_RUNTIMES = re.compile(r"lib(asan|ubsan)\.so\.[0-9]+")
GLIBC = "libc.so.6"
WINDOWS_DLLS = {"kernel32.dll", "msvcrt.dll"}
IMAGE_FILE_MACHINE_AMD64 = 0x8664
DLL_CHARACTERISTICS = {"DYNAMIC_BASE": 0x0040, "HIGH_ENTROPY_VA": 0x0020, "NX_COMPAT": 0x0100}

# How each program's instructions are read, by its machine:
# - x86-64 (an ELF's EM_X86_64, a PE's AMD64): the executable sections are decoded with capstone
#   (python3-capstone), sweeping over what it cannot decode a byte at a time.  Beyond x86-64's
#   baseline (x86-64-v1: SSE2) is an instruction whose first opcode byte after the legacy and REX
#   prefixes is C4 or C5 (VEX: AVX, and BMI's andn, shlx...), 62 (EVEX: AVX-512) or 8F with a
#   ModRM reg field other than 0 (AMD's XOP), all of which mean LES, LDS, BOUND and POP only
#   outside 64-bit mode; one that capstone puts in a group other than X86_BASELINE_GROUPS (SSE3
#   to SSE4.2: x86-64-v2); or one of X86_BEYOND (x86-64-v2's and later additions that capstone
#   groups with nothing).  Not tzcnt (X86_RUNS_AS_BASELINE), which capstone puts in BMI: its
#   encoding is rep bsf, which a processor without BMI runs as bsf, the same for any operand but
#   0, so compilers emit it for a count of trailing zeros (MinGW's runtime has some).
# - EM_AARCH64: capstone 4 decodes none of ARMv8.1's and later instructions, but no more does it
#   some words of ARMv8.0 code, so llvm-objdump (package llvm) reads the executable sections
#   twice: once with every extension after ARMv8.0 (AARCH64_EXTENSIONS, the optional ones of
#   ARMv8.0 among them) switched off, once with all of them on.  An instruction that is <unknown>
#   in the first and decoded in the second is beyond the baseline and named; a word unknown to
#   both is data.  Measured with LLVM 14: a planted ldadd, cas or fp16 fadd is caught, paciasp and
#   bti (hint instructions, no-ops before ARMv8.3) are not.
X86_BASELINE_GROUPS = {
    "jump",
    "call",
    "ret",
    "int",
    "iret",
    "privilege",
    "branch_relative",
    "mode64",
    "not64bitmode",
    "fpu",
    "cmov",
    "mmx",
    "sse1",
    "sse2",
}
X86_RUNS_AS_BASELINE = {"tzcnt"}
X86_BEYOND = {"popcnt", "lzcnt", "movbe", "cmpxchg16b", "rdrand", "rdseed", "prefetchw"}
X86_PREFIXES = {0xF0, 0xF2, 0xF3, 0x2E, 0x36, 0x3E, 0x26, 0x64, 0x65, 0x66, 0x67}
AARCH64_EXTENSIONS = [
    "v8.1a",
    "v8.2a",
    "v8.3a",
    "v8.4a",
    "v8.5a",
    "v8.6a",
    "v8.7a",
    "v9a",
    "v9.1a",
    "v9.2a",
    "v9.3a",
    "crc",
    "aes",
    "sha2",
    "sha3",
    "sm4",
    "lse",
    "rdm",
    "fullfp16",
    "fp16fml",
    "dotprod",
    "rcpc",
    "pauth",
    "sve",
    "sve2",
    "sve2-aes",
    "sve2-sm4",
    "sve2-sha3",
    "sve2-bitperm",
    "i8mm",
    "bf16",
    "mte",
    "rand",
    "tme",
    "ls64",
    "sme",
]
BASELINES = {"EM_X86_64": "x86-64 (SSE2)", "EM_AARCH64": "ARMv8.0"}

PACKAGES = {
    "elftools": "python3-pyelftools",
    "capstone": "python3-capstone",
    "pefile": "python3-pefile",
}


class Report:
    def __init__(self, program):
        self.name = Path(program).name
        self.failures = 0

    @property
    def failed(self):
        return self.failures > 0

    def ok(self, message):
        print(f"{self.name}: {message}")

    def fail(self, message):
        print(f"FAIL: {self.name}: {message}")
        self.failures += 1


def need(module):
    """The module, or an exit that names its Debian package."""
    try:
        return __import__(module)
    except ImportError:
        print(f"FAIL: {module} is missing: apt-get install {PACKAGES[module]}")
        sys.exit(1)


def missing_packages(kind, machine):
    """The Debian packages of what checking <kind> needs and this machine lacks."""
    modules = ["pefile", "capstone"] if kind == "windows" else ["elftools"]
    missing = []
    for module in modules:
        try:
            __import__(module)
        except ImportError:
            missing.append(PACKAGES[module])
    if kind != "windows" and not missing:
        if elf_machine(machine) == "EM_AARCH64":
            if not shutil.which("llvm-objdump"):
                missing.append("llvm")
        elif elf_machine(machine) == "EM_X86_64":
            try:
                __import__("capstone")
            except ImportError:
                missing.append(PACKAGES["capstone"])
    return missing


def elf_machine(machine):
    """pyelftools' name of the machine that a toolchain writes elf:N, or None."""
    from elftools.elf.enums import ENUM_E_MACHINE

    if not machine or not re.fullmatch(r"elf:\d+", machine):
        return None
    number = int(machine[4:])
    return next((name for name, value in ENUM_E_MACHINE.items() if value == number), None)


def check_own_calls(report, kind, nm, objects):
    """What the program's own object files reference from outside them (nm -u), by the policy."""
    allowed = [OWN_CALLS] + ([SANITIZER_CALLS] if kind == "sanitize" else [])
    # CMake passes $<TARGET_OBJECTS> as one list, ;-separated; a resource is no object file.
    objects = [Path(path) for listed in objects for path in str(listed).split(";") if path]
    compiled = [path for path in objects if path.suffix in (".o", ".obj")]
    if not compiled:
        report.fail(f"no object file among {', '.join(map(str, objects))}")
    for path in compiled:
        run = subprocess.run([nm, "-P", "-u", str(path)], capture_output=True, text=True)
        if run.returncode != 0:
            report.fail(f"{nm} cannot read {path}: {run.stderr.strip()}")
            continue
        # MinGW's object files reach a DLL's function through its __imp_ pointer.
        names = sorted({line.split()[0].removeprefix("__imp_") for line in run.stdout.splitlines()})
        breaches = [name for name in names if not any(p.fullmatch(name) for p in allowed)]
        for name in breaches:
            does = next(
                (what for pattern, what in BREACHES if re.fullmatch(pattern, name)),
                "calls what writing its output does not need",
            )
            report.fail(
                f"{path.name} references {name}: the program {does}; it may only write its "
                "output and its error line (tests/binaries.py's OWN_CALLS): remove the call"
            )
        if not breaches:
            report.ok(f"{path.name} takes only what writing needs: {', '.join(names)}")


def check_elf(report, path, kind, machine_declared):
    need("elftools")
    from elftools.common.exceptions import ELFError
    from elftools.elf.elffile import ELFFile

    with open(path, "rb") as stream:
        try:
            elf = ELFFile(stream)
        except ELFError as error:
            report.fail(f"not an ELF file: {error}")
            return
        segments = {segment["p_type"]: segment for segment in elf.iter_segments()}
        dynamic = elf.get_section_by_name(".dynamic")
        tags = {}
        for tag in dynamic.iter_tags() if dynamic is not None else []:
            tags.setdefault(tag.entry.d_tag, []).append(tag)
        needed = [tag.needed for tag in tags.get("DT_NEEDED", [])]

        stack = segments.get("PT_GNU_STACK")
        if stack is None:
            report.fail("no PT_GNU_STACK: Linux gives it an executable stack")
        elif stack["p_flags"] & 1:
            report.fail("PT_GNU_STACK is executable (RWE): its stack can run code")
        else:
            report.ok("stack not executable")
        writable_code = [
            segment
            for segment in elf.iter_segments()
            if segment["p_type"] == "PT_LOAD" and segment["p_flags"] & 3 == 3  # PF_W | PF_X
        ]
        for segment in writable_code:
            report.fail(
                f"the PT_LOAD segment at {segment['p_vaddr']:#x} is writable and executable: "
                "code that can be rewritten as it runs"
            )
        if not writable_code:
            report.ok("no segment both writable and executable")
        if "PT_GNU_RELRO" not in segments:
            report.fail("no PT_GNU_RELRO: link it with -z relro (cmake/NumtablesProgram.cmake)")
        else:
            report.ok("RELRO")
        if dynamic is not None:
            flags = sum(tag.entry.d_val for tag in tags.get("DT_FLAGS", []))
            flags_1 = sum(tag.entry.d_val for tag in tags.get("DT_FLAGS_1", []))
            if "DT_BIND_NOW" in tags or flags & 0x8 or flags_1 & 0x1:  # DF_BIND_NOW, DF_1_NOW
                report.ok("BIND_NOW")
            else:
                report.fail("no BIND_NOW: link it with -z now (cmake/NumtablesProgram.cmake)")

        machine = elf["e_machine"]
        if kind == "static":
            expected = elf_machine(machine_declared)
            if expected is None:
                report.fail(f"its toolchain declares no ELF machine (elf:N): {machine_declared}")
            elif machine != expected:
                report.fail(f"its machine is {machine}, not {expected} ({machine_declared})")
            else:
                report.ok(f"machine {machine}")
            if "PT_INTERP" in segments:
                report.fail("has a program interpreter: it is dynamically linked")
            if dynamic is not None or "PT_DYNAMIC" in segments:
                libraries = ", ".join(needed) or "no library"
                report.fail(f"has a dynamic section (needs {libraries}): it is not static")
            if "PT_INTERP" not in segments and dynamic is None:
                report.ok("statically linked: no interpreter, no dynamic section")
        else:
            if "PT_INTERP" not in segments or dynamic is None:
                report.fail("no program interpreter or no dynamic section: not a dynamic build")
            runtimes = [lib for lib in needed if SANITIZER_RUNTIMES.fullmatch(lib)]
            if kind == "sanitize" and not runtimes:
                report.fail("needs no sanitizer runtime: not a sanitized build")
            others = [lib for lib in needed if lib != GLIBC and lib not in runtimes]
            for lib in others + ([] if GLIBC in needed else [f"no {GLIBC}"]):
                report.fail(f"NEEDED: {lib}; it may need {GLIBC} alone, and its sanitizers'")
            if not others and GLIBC in needed:
                report.ok(f"needs {', '.join(needed)}")

        if machine == "EM_X86_64":
            code = [
                (section["sh_addr"], section.data())
                for section in elf.iter_sections()
                if section["sh_flags"] & 0x4  # SHF_EXECINSTR
            ]
            check_x86_64(report, code)
        elif machine == "EM_AARCH64" and kind == "static":
            check_aarch64(report, path, shutil.which("llvm-objdump"))
        elif kind == "static":
            report.fail(f"no instruction-set baseline is declared for {machine}")


def check_x86_64(report, code):
    """The instructions of <code>, (address, bytes) of each executable section, by x86-64's
    baseline."""
    capstone = need("capstone")
    decoder = capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_64)
    decoder.detail = True
    beyond = {}
    count = 0
    for address, data in code:
        offset = 0
        while offset < len(data):
            for insn in decoder.disasm(data[offset:], address + offset):
                offset += insn.size
                count += 1
                why = x86_beyond_baseline(decoder, insn)
                if why:
                    text = f"{insn.mnemonic} {insn.op_str}".strip()
                    beyond.setdefault(why, []).append(f"{text} at {insn.address:#x}")
            if offset < len(data):
                offset += 1  # a byte capstone cannot decode: go on after it
    if count == 0:
        report.fail("no instruction found in its executable sections")
    for why, where in sorted(beyond.items()):
        shown = "; ".join(where[:3]) + (f" and {len(where) - 3} more" if len(where) > 3 else "")
        plural = "s" if len(where) > 1 else ""
        report.fail(
            f"{len(where)} {why} instruction{plural}, beyond x86-64's baseline: {shown}; "
            "build for any x86-64 processor (no -march, -mavx... in CMAKE_CXX_FLAGS)"
        )
    if not beyond:
        report.ok(f"{count} instructions, none beyond {BASELINES['EM_X86_64']}")


def x86_beyond_baseline(decoder, insn):
    """What puts <insn> beyond x86-64's baseline, or None."""
    code = bytes(insn.bytes)
    index = 0
    while index < len(code) and code[index] in X86_PREFIXES:
        index += 1
    if index < len(code) and 0x40 <= code[index] <= 0x4F:  # REX
        index += 1
    opcode = code[index] if index < len(code) else None
    if opcode in (0xC4, 0xC5):
        return "VEX-encoded"
    if opcode == 0x62:
        return "EVEX-encoded"
    if opcode == 0x8F and index + 1 < len(code) and code[index + 1] & 0x38:
        return "XOP-encoded"
    if insn.mnemonic in X86_RUNS_AS_BASELINE:
        return None
    for group in insn.groups:
        name = decoder.group_name(group)
        if name not in X86_BASELINE_GROUPS:
            return name.upper()
    if insn.mnemonic in X86_BEYOND:
        return insn.mnemonic
    return None


def check_aarch64(report, path, llvm_objdump):
    if not llvm_objdump:
        report.fail("reading aarch64 instructions needs llvm-objdump: apt-get install llvm")
        return
    runs = []
    for sign in "-+":
        features = ",".join(sign + feature for feature in AARCH64_EXTENSIONS)
        run = subprocess.run(
            [llvm_objdump, "-d", "--no-show-raw-insn", f"--mattr={features}", str(path)],
            capture_output=True,
            text=True,
        )
        if run.returncode != 0 or run.stderr:
            report.fail(f"{llvm_objdump} cannot disassemble it: {run.stderr.strip()}")
            return
        runs.append(instructions(run.stdout))
    baseline, everything = runs
    if baseline.keys() != everything.keys() or not baseline:
        report.fail(f"{llvm_objdump} read different instructions with different extensions")
        return
    beyond = [
        f"{everything[address]} at {address:#x}"
        for address, text in baseline.items()
        if text == "<unknown>" and everything[address] != "<unknown>"
    ]
    if beyond:
        shown = "; ".join(beyond[:5]) + (f" and {len(beyond) - 5} more" if len(beyond) > 5 else "")
        plural = "s" if len(beyond) > 1 else ""
        report.fail(f"{len(beyond)} instruction{plural} beyond ARMv8.0: {shown}")
    else:
        report.ok(f"{len(baseline)} instructions, none beyond {BASELINES['EM_AARCH64']}")


def instructions(listing):
    """llvm-objdump's disassembly as {address: instruction}."""
    found = {}
    for line in listing.splitlines():
        match = re.match(r"\s*([0-9a-f]+):\s+(.*\S)", line)
        if match:
            found[int(match.group(1), 16)] = re.sub(r"\s+", " ", match.group(2))
    return found


def check_windows(report, path, sources):
    pefile = need("pefile")
    try:
        pe = pefile.PE(str(path), fast_load=False)
    except pefile.PEFormatError as error:
        report.fail(f"not a PE file: {error}")
        return
    header = pe.OPTIONAL_HEADER
    if header.Magic != 0x20B or pe.FILE_HEADER.Machine != IMAGE_FILE_MACHINE_AMD64:
        report.fail(f"not a 64-bit x86-64 (PE32+) program: magic {header.Magic:#x}")
    if header.Subsystem != 3:  # IMAGE_SUBSYSTEM_WINDOWS_CUI
        report.fail(f"not a console program: subsystem {header.Subsystem}")
    missing = [
        name for name, bit in DLL_CHARACTERISTICS.items() if not header.DllCharacteristics & bit
    ]
    if missing:
        report.fail(
            f"DllCharacteristics {header.DllCharacteristics:#06x} lacks {', '.join(missing)}"
        )
    if not report.failed:
        report.ok(f"PE32+ console program, {', '.join(DLL_CHARACTERISTICS)}")

    dlls = [entry.dll.decode("ascii", "replace") for entry in pe.DIRECTORY_ENTRY_IMPORT]
    others = [dll for dll in dlls if dll.lower() not in WINDOWS_DLLS]
    for dll in others:
        report.fail(f"imports {dll}, which a bare Windows lacks: only KERNEL32.dll and msvcrt.dll")
    if not others:
        report.ok(f"imports {', '.join(dlls)}")

    code = [
        (header.ImageBase + section.VirtualAddress, section.get_data()[: section.Misc_VirtualSize])
        for section in pe.sections
        if section.Characteristics & 0x20000000  # IMAGE_SCN_MEM_EXECUTE
    ]
    check_x86_64(report, code)
    if sources is not None:
        check_version(report, pe, path.name.removesuffix(".exe"), sources)


def check_version(report, pe, name, sources):
    """The version fields that a user sees, against the sources they come from."""

    def line(path, pattern):
        found = re.search(pattern, Path(path).read_text(encoding="utf-8"), re.MULTILINE)
        if not found:
            report.fail(f"{path} has no line that matches {pattern}")
        return found.group(1) if found else None

    version = sources.version
    wanted = {
        "FileDescription": line(sources.page, r"^\.Nd\s+(.*\S)"),
        "LegalCopyright": line(sources.licence, r"^(Copyright .*\S)"),
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": sources.product,
        "InternalName": name,
        "OriginalFilename": f"{name}.exe",
    }
    found = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            for key, value in table.entries.items():
                found[key.decode("utf-8", "replace")] = value.decode("utf-8", "replace")
    fixed = getattr(pe, "VS_FIXEDFILEINFO", [None])[0]
    numbers = version.split(".") + ["0"]
    for field in ("FileVersion", "ProductVersion"):
        if fixed is None:
            break
        high, low = getattr(fixed, field + "MS"), getattr(fixed, field + "LS")
        found[f"fixed {field}"] = f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"
        wanted[f"fixed {field}"] = ".".join(numbers)
    bad = [field for field, value in wanted.items() if value and found.get(field) != value]
    for field in bad:
        report.fail(
            f"its version resource's {field} is {found.get(field, 'missing')!r}, not "
            f"{wanted[field]!r}: cmake/versioninfo.rc.in and cmake/NumtablesProgram.cmake make it"
        )
    if not bad:
        report.ok(f"version fields {', '.join(wanted)} as their sources give them")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("kind", choices=["dynamic", "sanitize", "static", "windows"])
    parser.add_argument("program", type=Path, nargs="?")
    parser.add_argument("--machine", help="the ELF machine its toolchain declares, elf:N")
    parser.add_argument(
        "--missing",
        action="store_true",
        help="print the Debian packages that the check needs and this Python lacks, and exit",
    )
    parser.add_argument("--nm", help="the build's nm, which reads its object files")
    parser.add_argument(
        "--objects", nargs="+", help="the program's object files (or a CMake list of them)"
    )
    parser.add_argument("--version", help="the release's version, X.Y.Z")
    parser.add_argument("--product", help="the release's package")
    parser.add_argument("--page", type=Path, help="the program's manual page")
    parser.add_argument("--licence", type=Path, help="LICENSE")
    args = parser.parse_args()
    if args.missing:
        print(" ".join(missing_packages(args.kind, args.machine)))
        sys.exit(0)
    if args.program is None:
        parser.error("the program to check is missing")
    if (args.nm is None) != (args.objects is None):
        parser.error("--nm and --objects go together")
    given = [args.version, args.product, args.page, args.licence]
    if any(given) and not all(given):
        parser.error("--version, --product, --page and --licence go together")
    report = Report(args.program)
    if not args.program.is_file():
        report.fail(f"{args.program} is missing")
    elif args.kind == "windows":
        check_windows(report, args.program, args if all(given) else None)
    else:
        check_elf(report, args.program, args.kind, args.machine)
    if args.objects is not None:
        check_own_calls(report, args.kind, args.nm, args.objects)
    sys.exit(1 if report.failed else 0)


if __name__ == "__main__":
    main()
