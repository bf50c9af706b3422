#!/usr/bin/env python3
"""Checks a built program against the policy of its kind of build, read from the program itself.

usage: binaries.py KIND PROGRAM [--machine elf:N] [--map MAP --linked DECLARED] [--declare]
       binaries.py KIND --missing [--machine elf:N]

KIND is declared once per build (NUMTABLES_KIND in CMakePresets.json, its default in
CMakeLists.txt), never guessed from the flags that should produce it, so that a build whose flags
went wrong is judged by what it was meant to be.  The policy:

every ELF program  no executable stack (a PT_GNU_STACK without X), no PT_LOAD segment both
                   writable and executable, no RPATH or RUNPATH;
dynamic            a program interpreter and libc.so.6 alone, from which it takes only
                   GLIBC_IMPORTS: a new call (getenv, fopen, time, dlopen...) fails the check,
                   named;
sanitize           as dynamic, but it needs its sanitizers' runtimes (SANITIZER_RUNTIMES) as well,
                   and its imports are not checked: the instrumentation calls those runtimes and
                   they replace much of the C library;
static             no program interpreter, no dynamic section, the ELF machine that its
                   platform's row of cmake/platforms.txt declares (--machine elf:N, N its
                   e_machine), and no instruction beyond that machine's baseline (BASELINES,
                   below, says how each is read);
windows            a PE32+ console program with DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT,
                   importing only WINDOWS_IMPORTS (no delay-load imports), whose TLS callbacks are
                   only the MinGW-w64 runtime's (TLS_CALLBACKS), and whose resources are those
                   that tests/declared/binaries-windows.txt declares, filled in from
                   debian/changelog, man/NAME.1's .Nd line and LICENSE's copyright line.

PIE, full RELRO and the stack protector of the dynamic build are hardening-check's, on the .deb's
programs (.ci/packages): they are not repeated here.

With --map, the link map of the program (lld's or GNU ld's) names every file and archive member
linked into it; they must be exactly those that DECLARED lists (tests/declared/linked/PRESET/
NAME.txt), so that a static program that starts using another part of its C library fails, named.
--declare writes the declarations (DECLARED, and for the windows kind the resources') from the
program and its map instead of comparing with them, for review in `git diff`.

It prints what it checked, and a FAIL line for each breach, and exits 1 if there was one.
"""

import argparse
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

# The imports of the dynamic build from the C library: what the programs call, measured in the
# dev, clang and release builds and in the .deb's (Debian's hardening turns printf and fprintf
# into their _chk forms and adds the stack protector's __stack_chk_fail), with what the compilers
# make of those calls (putc for putchar, fwrite for fputs of a constant, memset for a zeroed
# array), and the start files' own.
GLIBC_IMPORTS = {
    # the programs' calls and the variants the compilers and Debian's hardening make of them
    "printf",
    "__printf_chk",
    "fprintf",
    "__fprintf_chk",
    "puts",
    "putchar",
    "putc",
    "fputs",
    "fwrite",
    "fflush",
    "ferror",
    "strerror",
    "__errno_location",
    "memset",
    "stdout",
    "stderr",
    "__stack_chk_fail",
    # the start files: __libc_start_main, and the weak references they leave unresolved
    "__libc_start_main",
    "__cxa_finalize",
    "__gmon_start__",
    "_ITM_deregisterTMCloneTable",
    "_ITM_registerTMCloneTable",
}
GLIBC = "libc.so.6"
SANITIZER_RUNTIMES = re.compile(r"lib(asan|ubsan)\.so\.[0-9]+")

# The only DLLs that every Windows has which the programs may import, and the functions they may
# import from them: those of MinGW-w64's static runtime (its start-up, TLS, pseudo-relocations and
# exception handling, measured in the windows-x64 build) and the programs' own calls.  A program
# that loads code itself (LoadLibraryA, GetProcAddress) or reads its environment (getenv) fails.
WINDOWS_IMPORTS = {
    "kernel32.dll": {
        "DeleteCriticalSection",
        "EnterCriticalSection",
        "GetLastError",
        "GetStartupInfoA",
        "InitializeCriticalSection",
        "IsDBCSLeadByteEx",
        "LeaveCriticalSection",
        "MultiByteToWideChar",
        "SetUnhandledExceptionFilter",
        "Sleep",
        "TlsGetValue",
        "VirtualProtect",
        "VirtualQuery",
        "WideCharToMultiByte",
        "__C_specific_handler",
    },
    "msvcrt.dll": {
        # the runtime's start-up and exit, locale and heap
        "___lc_codepage_func",
        "___mb_cur_max_func",
        "__getmainargs",
        "__initenv",
        "__iob_func",
        "__set_app_type",
        "__setusermatherr",
        "_acmdln",
        "_amsg_exit",
        "_cexit",
        "_commode",
        "_errno",
        "_fmode",
        "_initterm",
        "_lock",
        "_onexit",
        "_unlock",
        "abort",
        "calloc",
        "exit",
        "free",
        "localeconv",
        "malloc",
        "memcpy",
        "memset",
        "signal",
        "strlen",
        "strncmp",
        "vfprintf",
        "wcslen",
        # the programs' calls
        "ferror",
        "fflush",
        "fprintf",
        "fputc",
        "fputs",
        "fwrite",
        "printf",
        "putchar",
        "puts",
        "strerror",
    },
}
# The TLS callbacks that MinGW-w64's runtime brings (its tlssup.o's: the second calls tlsthrd.o's
# __mingw_TLScallback).  They run before
# main in every thread, so one more (a library's, a program's) is code that runs before anything
# the program says: they are named, from the COFF symbol table that the unstripped build keeps
# (a count would let one callback replace another).  A stripped program has no names: there,
# there may be no more callbacks than names here.
TLS_CALLBACKS = {"__dyn_tls_init", "__dyn_tls_dtor"}
IMAGE_FILE_MACHINE_AMD64 = 0x8664
DLL_CHARACTERISTICS = {
    "DYNAMIC_BASE": 0x0040,
    "HIGH_ENTROPY_VA": 0x0020,
    "NX_COMPAT": 0x0100,
}

# How each static build's instructions are read, by its ELF machine (cmake/platforms.txt's
# machine column):
# - EM_X86_64: the executable sections are decoded with capstone (python3-capstone), sweeping
#   over what it cannot decode a byte at a time.  Beyond x86-64's baseline (x86-64-v1: SSE2) is
#   an instruction whose first opcode byte after the legacy and REX prefixes is C4 or C5 (VEX:
#   AVX, and BMI's andn, shlx...), 62 (EVEX: AVX-512) or 8F with a ModRM reg field other than 0
#   (AMD's XOP), all of which mean LES, LDS, BOUND and POP only outside 64-bit mode; one that
#   capstone puts in a group other than X86_BASELINE_GROUPS (SSE3 to SSE4.2: x86-64-v2); or one
#   of X86_BEYOND (x86-64-v2's and later additions that capstone groups with nothing).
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
X86_BEYOND = {"popcnt", "lzcnt", "tzcnt", "movbe", "cmpxchg16b", "rdrand", "rdseed", "prefetchw"}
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
    modules = {"windows": ["pefile"]}.get(kind, ["elftools"])
    missing = []
    for module in modules:
        try:
            __import__(module)
        except ImportError:
            missing.append(PACKAGES[module])
    if not missing and kind == "static":
        name = elf_machine(machine)
        if name == "EM_X86_64":
            try:
                __import__("capstone")
            except ImportError:
                missing.append(PACKAGES["capstone"])
        elif name == "EM_AARCH64" and not shutil.which("llvm-objdump"):
            missing.append("llvm")
    return missing


def elf_machine(machine):
    """pyelftools' name of the machine that the platform table writes elf:N, or None."""
    from elftools.elf.enums import ENUM_E_MACHINE

    if not machine or not re.fullmatch(r"elf:\d+", machine):
        return None
    number = int(machine[4:])
    return next((name for name, value in ENUM_E_MACHINE.items() if value == number), None)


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
        needed = []
        if dynamic is not None:
            for tag in dynamic.iter_tags():
                tags.setdefault(tag.entry.d_tag, []).append(tag)
                if tag.entry.d_tag == "DT_NEEDED":
                    needed.append(tag.needed)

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
        for tag in ("DT_RPATH", "DT_RUNPATH"):
            for entry in tags.get(tag, []):
                path_list = entry.rpath if tag == "DT_RPATH" else entry.runpath
                report.fail(f"has a {tag[3:]}, {path_list}: it would load libraries from there")

        machine = elf["e_machine"]
        if machine_declared is not None:
            expected = elf_machine(machine_declared)
            if expected is None:
                report.fail(f"the declared machine {machine_declared} is no ELF machine (elf:N)")
            elif machine != expected:
                report.fail(f"its machine is {machine}, not {expected} ({machine_declared})")
            else:
                report.ok(f"machine {machine}")
        elif kind == "static":
            report.fail("a static build's check needs its platform's machine (--machine)")

        if kind == "static":
            if "PT_INTERP" in segments:
                report.fail("has a program interpreter: it is dynamically linked")
            if dynamic is not None or "PT_DYNAMIC" in segments:
                libraries = ", ".join(needed) or "no library"
                report.fail(f"has a dynamic section (needs {libraries}): it is not static")
            if "PT_INTERP" not in segments and dynamic is None:
                report.ok("statically linked: no interpreter, no dynamic section")
            if machine == "EM_X86_64":
                check_x86_64(report, elf)
            elif machine == "EM_AARCH64":
                check_aarch64(report, path, shutil.which("llvm-objdump"))
            else:
                report.fail(f"no instruction-set baseline is declared for {machine}")
            return

        # dynamic and sanitize
        if "PT_INTERP" not in segments:
            report.fail("no program interpreter: not a dynamic build")
        if dynamic is None:
            report.fail("no dynamic section: not a dynamic build")
            return

        if kind == "sanitize":
            others = [
                lib for lib in needed if lib != GLIBC and not SANITIZER_RUNTIMES.fullmatch(lib)
            ]
            if GLIBC not in needed:
                report.fail(f"does not need {GLIBC}")
            if not any(SANITIZER_RUNTIMES.fullmatch(lib) for lib in needed):
                report.fail("needs no sanitizer runtime: not a sanitized build")
            for lib in others:
                report.fail(f"needs {lib} besides the C library and the sanitizers' runtimes")
            report.ok(f"needs {', '.join(needed)}")
            return
        if needed != [GLIBC]:
            for lib in needed:
                if lib != GLIBC:
                    report.fail(f"needs {lib} besides the C library")
            if GLIBC not in needed:
                report.fail(f"does not need {GLIBC}")
        else:
            report.ok(f"needs {GLIBC} alone")
        imports = set()
        dynsym = elf.get_section_by_name(".dynsym")
        for symbol in dynsym.iter_symbols() if dynsym is not None else []:
            if symbol.name and symbol["st_shndx"] == "SHN_UNDEF":
                imports.add(symbol.name)
        extra = sorted(imports - GLIBC_IMPORTS)
        for name in extra:
            report.fail(f"imports {name}, which binaries.py's GLIBC_IMPORTS does not list")
        if not extra:
            report.ok(f"imports {len(imports)} symbols, all in GLIBC_IMPORTS")


def check_x86_64(report, elf):
    capstone = need("capstone")
    decoder = capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_64)
    decoder.detail = True
    beyond = {}
    count = 0
    for section in elf.iter_sections():
        if not section["sh_flags"] & 0x4:  # SHF_EXECINSTR
            continue
        code = section.data()
        offset = 0
        while offset < len(code):
            for insn in decoder.disasm(code[offset:], section["sh_addr"] + offset):
                offset += insn.size
                count += 1
                why = x86_beyond_baseline(decoder, insn)
                if why:
                    text = f"{insn.mnemonic} {insn.op_str}".strip()
                    beyond.setdefault(why, []).append(f"{text} at {insn.address:#x}")
            if offset < len(code):
                offset += 1  # a byte capstone cannot decode: go on after it
    if count == 0:
        report.fail("no instruction found in its executable sections")
    for why, where in sorted(beyond.items()):
        shown = "; ".join(where[:3]) + (f" and {len(where) - 3} more" if len(where) > 3 else "")
        plural = "s" if len(where) > 1 else ""
        report.fail(f"{len(where)} {why} instruction{plural}, beyond x86-64's baseline: {shown}")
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


def check_windows(report, path, declare):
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

    imports = getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
    if not imports:
        report.fail("imports no DLL")
    for entry in imports:
        dll = entry.dll.decode("ascii", "replace")
        allowed = WINDOWS_IMPORTS.get(dll.lower())
        if allowed is None:
            report.fail(f"imports {dll}: only KERNEL32.dll and msvcrt.dll may be imported")
            continue
        names = {
            imp.name.decode("ascii", "replace") if imp.name else f"#{imp.ordinal}"
            for imp in entry.imports
        }
        extra = sorted(names - allowed)
        for name in extra:
            report.fail(f"imports {name} from {dll}, which WINDOWS_IMPORTS does not list")
        if not extra:
            report.ok(f"imports {len(names)} functions from {dll}, all in WINDOWS_IMPORTS")
    # GNU ld (2.40) leaves the delay-import directory empty: there, the descriptors that dlltool's
    # delay libraries bring are seen by their symbols (and the delay helper's LoadLibraryA and
    # GetProcAddress among the imports).
    for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", []):
        report.fail(f"delay-loads {entry.dll.decode('ascii', 'replace')}")
    symbols = coff_symbols(pe)
    for names in symbols.values():
        for name in names:
            if name.startswith("__DELAY_IMPORT_DESCRIPTOR_"):
                report.fail(f"has a delay-load import, {name}")

    tls = getattr(pe, "DIRECTORY_ENTRY_TLS", None)
    callbacks = []
    if tls is not None and tls.struct.AddressOfCallBacks:
        rva = tls.struct.AddressOfCallBacks - header.ImageBase
        while True:
            address = pe.get_qword_at_rva(rva + 8 * len(callbacks))
            if not address:
                break
            callbacks.append(address)
    if symbols:
        names = []
        for address in callbacks:
            # a section's symbol (.text) may share a function's address
            at = [name for name in symbols.get(address, []) if not name.startswith(".")]
            name = next((name for name in at if name in TLS_CALLBACKS), None)
            if name is None:
                name = "/".join(at) or f"{address:#x}"
                report.fail(f"has the TLS callback {name}, not one of the runtime's")
            names.append(name)
        report.ok(f"TLS callbacks: {', '.join(names) or 'none'}")
    elif len(callbacks) > len(TLS_CALLBACKS):
        report.fail(f"{len(callbacks)} TLS callbacks, more than the runtime's {len(TLS_CALLBACKS)}")
    else:
        report.ok(f"{len(callbacks)} TLS callbacks (stripped: not named)")
    check_resources(report, pe, path.name.removesuffix(".exe"), declare)


def coff_symbols(pe):
    """The COFF symbol table's {address: [names]} of its symbols in sections ({} if stripped)."""
    start = pe.FILE_HEADER.PointerToSymbolTable
    count = pe.FILE_HEADER.NumberOfSymbols
    data = pe.__data__
    if not start or not count:
        return {}
    strings = start + 18 * count
    symbols = {}
    index = 0
    while index < count:
        record = data[start + 18 * index : start + 18 * index + 18]
        value = int.from_bytes(record[8:12], "little")
        section = int.from_bytes(record[12:14], "little", signed=True)
        if record[:4] == b"\0\0\0\0":
            offset = strings + int.from_bytes(record[4:8], "little")
            name = data[offset : data.find(b"\0", offset)]
        else:
            name = record[:8].rstrip(b"\0")
        if 0 < section <= len(pe.sections):
            address = pe.OPTIONAL_HEADER.ImageBase + pe.sections[section - 1].VirtualAddress + value
            symbols.setdefault(address, []).append(name.decode("ascii", "replace"))
        index += 1 + record[17]  # and its auxiliary records
    return symbols


def linked_files(map_path):
    """The files that a link map (lld's or GNU ld's) names as linked, as basenames: an archive's
    member as ARCHIVE(MEMBER), an object file by its name, the program's own among them."""
    lines = map_path.read_text(encoding="utf-8", errors="replace").splitlines()
    found = set()
    if lines and lines[0].split()[:2] == ["VMA", "LMA"]:
        # lld: every input section kept, as FILE:(SECTION) in the In column.
        for line in lines[1:]:
            match = re.match(r"\s*(?:[0-9a-f]+\s+){3}\d+\s+(\S.*?):\(", line)
            if match and match.group(1) != "<internal>":
                found.add(match.group(1))
    else:
        # GNU ld: the archive members it took, each a line that starts with it (the headings
        # are in the linker's language, which follows the builder's locale), then the files it
        # loaded.
        for line in lines:
            member = re.match(r"(\S+\.a\([^)]*\))(\s|$)", line)
            if member:
                found.add(member.group(1))
            if re.match(r"LOAD .*\.(o|obj|res|lo)$", line):  # not "dll stuff", "linker stubs"
                found.add(line[5:])
    named = set()
    for file in found:
        archive = re.fullmatch(r"(.*)\(([^)]*)\)", file)
        if archive:
            stem = Path(archive.group(1)).name
            # An import library's members, as dlltool names them (its head, its tail and one
            # per function), stand for the imports, which WINDOWS_IMPORTS declares.
            if re.fullmatch(re.escape(stem[:-2]) + r"\w*?(h|t|s\d{5})\.o", archive.group(2)):
                continue
            named.add(f"{stem}({archive.group(2)})")
        else:
            named.add(Path(file).name)
    return named


def read_declaration(path):
    """A declaration's lines other than its comments and blank lines, or None if it is missing."""
    try:
        text = path.read_text(encoding="utf-8")
    except OSError:
        return None
    return [line.strip() for line in text.splitlines() if line.strip() and line[0] != "#"]


def write_declaration(path, header, lines):
    path.parent.mkdir(parents=True, exist_ok=True)
    text = "".join(f"# {line}".rstrip() + "\n" for line in header) + "".join(
        line + "\n" for line in lines
    )
    path.write_text(text, encoding="utf-8")
    print(f"wrote {path}: review it with git diff before committing it")


def redeclare():
    """How to write the declarations again: this command with --declare."""
    command = [sys.executable, *sys.argv]
    return (
        f"--declare writes it from the program, for review: {shlex.join(command + ['--declare'])}"
    )


def check_linked(report, program, map_path, declared_path, declare):
    if not map_path.is_file():
        report.fail(f"its link map {map_path} is missing")
        return
    linked = linked_files(map_path)
    if not linked:
        report.fail(f"its link map {map_path} names no file")
        return
    if declare:
        header = [
            f"The files linked into {program.name}, as its link map names them: an archive's",
            "member as ARCHIVE(MEMBER), an object file by its name.  tests/binaries.py (the",
            "program's linkage case) fails on a file linked and not listed here, or listed and",
            "not linked.  After a change to the program or its toolchain, write it again with",
            "tests/binaries.py's --declare (the failure shows the command) and review the diff.",
        ]
        write_declaration(declared_path, header, sorted(linked))
    declared = read_declaration(declared_path)
    if declared is None:
        report.fail(f"{declared_path} is missing; {redeclare()}")
        return
    extra = sorted(linked - set(declared))
    gone = sorted(set(declared) - linked)
    for name in extra:
        report.fail(f"links {name}, which {declared_path.name} does not declare")
    for name in gone:
        report.fail(f"does not link {name}, which {declared_path.name} declares")
    if extra or gone:
        report.fail(
            f"{declared_path} differs from its link map: if the change is meant, {redeclare()}"
        )
    else:
        report.ok(f"links {len(linked)} files, as {declared_path.name} declares")


# Where the values of the Windows resources' declaration come from.
SOURCE = Path(__file__).resolve().parent.parent
RESOURCES_DECLARED = SOURCE / "tests/declared/binaries-windows.txt"


def source_values(report, name):
    """The values that the resources' declaration may name as {KEY}, read from the sources."""

    def first(path, pattern):
        try:
            with open(SOURCE / path, encoding="utf-8") as file:
                found = [match for match in map(re.compile(pattern).match, file) if match]
        except OSError as error:
            report.fail(f"{path}: {error.strerror}")
            return None
        if not found:
            report.fail(f"{path} has no line that matches {pattern}")
            return None
        return found[0]

    values = {"name": name}
    # The newest entry's first line: "PACKAGE (VERSION) DISTRIBUTIONS; urgency=..."
    entry = first("debian/changelog", r"(\S+) \((?:\d+:)?(\d+)\.(\d+)\.(\d+)[-+~)]")
    if entry:
        values["product"] = entry.group(1)
        values["version"] = ".".join(entry.group(2, 3, 4))
        values["numbers"] = ",".join(entry.group(2, 3, 4)) + ",0"
    description = first(f"man/{name}.1", r"\.Nd\s+(.*\S)")
    if description:
        values["description"] = description.group(1)
    copyright_line = first("LICENSE", r"(Copyright .*\S)")
    if copyright_line:
        values["copyright"] = copyright_line.group(1)
    return values


def resources(pe):
    """The resource types of <pe> by name (RT_VERSION...), each with the data of its resources."""
    import pefile

    found = {}
    for entry in getattr(getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None), "entries", []):
        if entry.name is not None:
            kind = str(entry.name)
        else:
            kind = pefile.RESOURCE_TYPE.get(entry.id, f"#{entry.id}")
        found[kind] = [
            pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
            for name in entry.directory.entries
            for language in name.directory.entries
        ]
    return found


def version_fields(pe):
    """The version resource's fixed fields, its translations and its string tables' entries, as
    the declaration names them, or None if it has no version resource or more than one."""
    if len(getattr(pe, "VS_FIXEDFILEINFO", [])) != 1 or not getattr(pe, "FileInfo", None):
        return None
    fixed = pe.VS_FIXEDFILEINFO[0]
    fields = {}
    for field in ("FileVersion", "ProductVersion"):
        high, low = getattr(fixed, field + "MS"), getattr(fixed, field + "LS")
        numbers = f"{high >> 16},{high & 0xFFFF},{low >> 16},{low & 0xFFFF}"
        fields[f"fixed {field}"] = numbers
    fields["fixed FileFlags"] = hex(fixed.FileFlags & fixed.FileFlagsMask)
    for field in ("FileOS", "FileType", "FileSubtype"):
        fields[f"fixed {field}"] = hex(getattr(fixed, field))
    translations = []
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            language = table.LangID.decode("ascii", "replace").upper()
            for key, value in table.entries.items():
                key = key.decode("utf-8", "replace")
                fields[f"string {language} {key}"] = value.decode("utf-8", "replace")
        for var in getattr(info, "Var", []):
            translations += var.entry.get(b"Translation", "").split()
    fields["fixed Translation"] = " ".join(translations)
    return fields


def manifest_levels(data):
    """The (level, uiAccess) of each requestedExecutionLevel of a manifest."""
    text = data.decode("utf-8", "replace")
    levels = []
    for element in re.findall(r"<(?:\w+:)?requestedExecutionLevel\b[^>]*>", text):
        attributes = dict(re.findall(r"""(\w+)\s*=\s*["']([^"']*)""", element))
        levels.append((attributes.get("level"), attributes.get("uiAccess", "false")))
    return levels


def check_resources(report, pe, name, declare):
    found = resources(pe)
    fields = version_fields(pe) or {}
    values = source_values(report, name)
    if declare:
        # The values that come from the sources, written back as their {KEY}.
        known = sorted(values.items(), key=lambda item: -len(item[1]))
        pattern = re.compile("|".join(re.escape(value) for _, value in known))
        by_value = {value: f"{{{key}}}" for key, value in known}
        lines = [f"resource {kind}" for kind in sorted(found)]
        lines += [
            f"{field} {pattern.sub(lambda match: by_value[match.group(0)], value)}"
            for field, value in sorted(fields.items())
        ]
        header = [
            "The Windows programs' resources, which tests/binaries.py (the windows kind: the",
            "linkage cases of windows-x64, and .ci/packages on the .zip's programs) reads back",
            "from every .exe: `resource TYPE` for each resource type it has, and nothing else",
            "(RT_MANIFEST, if declared, may only ask asInvoker); `fixed FIELD VALUE` for the",
            "version resource's fixed fields; `string LANGUAGE KEY VALUE` for its strings, each",
            "string table key declared.  {name} is the program's name, {description} its",
            "man/NAME.1's .Nd line, {version} X.Y.Z and {product} the package of",
            "debian/changelog's newest entry, {numbers} X,Y,Z,0 and {copyright} LICENSE's",
            "Copyright line.  tests/binaries.py --declare writes it from a program, for review.",
        ]
        write_declaration(RESOURCES_DECLARED, header, lines)
    declared = read_declaration(RESOURCES_DECLARED)
    if declared is None:
        report.fail(f"{RESOURCES_DECLARED} is missing; {redeclare()}")
        return
    kinds, wanted = set(), {}
    for line in declared:
        words = line.split(" ", {"resource": 1, "fixed": 2, "string": 3}.get(line.split()[0], 0))
        if words[0] == "resource" and len(words) == 2:
            kinds.add(words[1])
        elif words[0] in ("fixed", "string") and len(words) == (3 if words[0] == "fixed" else 4):
            field = " ".join(words[:-1])
            try:
                wanted[field] = re.sub(r"\{(\w+)\}", lambda match: values[match[1]], words[-1])
            except KeyError as error:
                report.fail(f"{RESOURCES_DECLARED.name}: {line}: no value for {error}")
        else:
            report.fail(f"{RESOURCES_DECLARED.name}: a line it cannot read: {line}")
    # Only asInvoker: a program that asks for more would stop at an elevation prompt, or not run.
    for data in found.get("RT_MANIFEST", []):
        for level, ui_access in manifest_levels(data):
            if level != "asInvoker" or ui_access.lower() != "false":
                report.fail(
                    f"its manifest asks the execution level {level} (uiAccess {ui_access}): "
                    "only asInvoker may be declared"
                )
    if "RT_VERSION" in found and not fields:
        report.fail("its version resource cannot be read, or it has more than one")
    before = report.failures
    for kind in sorted(set(found) - kinds):
        report.fail(f"has a {kind} resource, which {RESOURCES_DECLARED.name} does not declare")
    for kind in sorted(kinds - set(found)):
        report.fail(f"has no {kind} resource, which {RESOURCES_DECLARED.name} declares")
    for field in sorted(set(fields) - set(wanted)):
        report.fail(f"has the {field} {fields[field]!r}, which no line declares")
    for field, value in sorted(wanted.items()):
        if fields.get(field) != value:
            has = repr(fields[field]) if field in fields else "missing"
            report.fail(f"its {field} is {has}, not {value!r}")
    if report.failures > before:
        report.fail(
            f"its resources differ from {RESOURCES_DECLARED}: rebuild it, or, if the change is "
            f"meant, {redeclare()}"
        )
    else:
        report.ok(f"resources {', '.join(sorted(found))}, as {RESOURCES_DECLARED.name} declares")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("kind", choices=["dynamic", "sanitize", "static", "windows"])
    parser.add_argument("program", type=Path, nargs="?")
    parser.add_argument("--machine", help="its platform's machine (cmake/platforms.txt), elf:N")
    parser.add_argument(
        "--missing",
        action="store_true",
        help="print the Debian packages that the check needs and this Python lacks, and exit",
    )
    parser.add_argument("--map", type=Path, help="the program's link map")
    parser.add_argument("--linked", type=Path, help="the declaration of what the map must name")
    parser.add_argument(
        "--declare",
        action="store_true",
        help="write the declarations from the program and its map, for review, then check",
    )
    args = parser.parse_args()
    if args.missing:
        print(" ".join(missing_packages(args.kind, args.machine)))
        sys.exit(0)
    if args.program is None:
        parser.error("the program to check is missing")
    if (args.map is None) != (args.linked is None):
        parser.error("--map and --linked go together")
    report = Report(args.program)
    if not args.program.is_file():
        report.fail(f"{args.program} is missing")
    elif args.kind == "windows":
        check_windows(report, args.program, args.declare)
    else:
        check_elf(report, args.program, args.kind, args.machine)
    if args.map is not None:
        check_linked(report, args.program, args.map, args.linked, args.declare)
    sys.exit(1 if report.failed else 0)


if __name__ == "__main__":
    main()
