#!/usr/bin/env python3
"""Checks an installed tree against the libraries' declared interfaces.

Usage: check_install.py <build folder> <install prefix>

The build folder's zorv-libraries.txt names each library with its source
folder and export macro (written by zorv_add_library).

- Only public headers are installed: no internal header (_p.h), and every
  project include of an installed header is itself installed.
- Each installed library has a versioned SONAME and exports only what its
  sources mark with the library's export macro: every dynamic symbol it
  defines belongs to a class, function or variable declared with that macro. Instantiations of the
  standard library's templates are left aside: the standard headers give
  them default visibility themselves.

Prints every finding and exits non-zero when there is one.
"""

import os
import re
import subprocess
import sys

# Names the toolchain puts into every shared object.
ELF_NAMES = {"_init", "_fini", "_edata", "_end", "__bss_start"}

# Symbols that come from other projects' templates and inline code.
FOREIGN_PREFIXES = ("std::", "__gnu_cxx::", "__cxxabiv1::", "__gnu_debug::")

# Wrappers the demangler puts before the name the symbol belongs to.
SYMBOL_WRAPPERS = (
    "typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ",
    "construction vtable for ", "guard variable for ",
    "non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ",
    "TLS init function for ", "TLS wrapper function for ",
    "reference temporary #0 for ",
)

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return re.sub(r'"(?:\\.|[^"\\])*"', '""', text)


def exported_names(folder, macro):
    """Qualified names declared with the macro in the folder's headers:
    (classes, functions and variables)."""
    classes, others = set(), set()
    for dirpath, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".h"):
                with open(os.path.join(dirpath, name), errors="replace") as f:
                    scan_header(strip_comments(f.read()), macro, classes, others)
    return classes, others


def scan_header(text, macro, classes, others):
    # A brace stack that knows the namespaces and classes it is inside.
    stack = []
    pos = 0
    token = re.compile(r"[{};]|\b%s\b" % re.escape(macro))
    last_stmt = 0
    for m in token.finditer(text):
        tok = m.group(0)
        if tok == "{":
            head = text[last_stmt:m.start()]
            ns = re.search(r"\bnamespace\s+(\w+)\s*$", head)
            cls = re.search(r"\b(?:class|struct)\s+(?:\w+\s+)?(\w+)\s*(?:final\s*)?(?::[^{]*)?$", head)
            if ns:
                stack.append(ns.group(1))
            elif cls and "(" not in head:
                stack.append(cls.group(1))
            else:
                stack.append(None)
            last_stmt = m.end()
        elif tok == "}":
            if stack:
                stack.pop()
            last_stmt = m.end()
        elif tok == ";":
            last_stmt = m.end()
        else:
            scope = [s for s in stack if s]
            before = text[last_stmt:m.start()]
            after = text[m.end():]
            if re.search(r"\b(class|struct)\s*$", before):
                name = re.match(r"\s*(\w+)", after).group(1)
                classes.add("::".join(scope + [name]))
                continue
            decl = re.match(r"[^;{(=]*", after).group(0)
            op = re.search(r"\boperator\s*(\S+)\s*$", decl)
            if op:
                name = "operator" + op.group(1)
            else:
                idents = re.findall(r"[~\w]+", decl)
                if not idents:
                    continue
                name = idents[-1]
            others.add("::".join(scope + [name]))


def owner_of(symbol):
    """The qualified name a demangled symbol belongs to, without template
    arguments and parameter list."""
    for wrapper in SYMBOL_WRAPPERS:
        if symbol.startswith(wrapper):
            symbol = symbol[len(wrapper):]
            break
    if symbol.startswith("construction vtable for"):
        symbol = symbol.split("-in-")[-1]
    out, depth = [], 0
    for ch in symbol:
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif depth == 0:
            if ch == "(":
                break
            out.append(ch)
    # Functions returning a std::string carry the library's ABI tag.
    name = re.sub(r"\[abi:\w+\]", "", "".join(out)).strip()
    # A template function's demangled name starts with its return type.
    if " " in name and "operator" not in name:
        name = name.split(" ")[-1]
    return name


def check_symbols(lib, classes, others, all_classes):
    result = subprocess.run(["nm", "-D", "--defined-only", "-C", lib],
                            capture_output=True, text=True, check=True)
    problems = []
    for line in result.stdout.splitlines():
        parts = line.split(" ", 2)
        if len(parts) < 3:
            continue
        symbol = parts[2]
        if symbol in ELF_NAMES:
            continue
        # Run-time type information of function types (std::function's
        # targets) and of another library's exported classes is emitted
        # wherever it is needed, with the visibility of its type.
        if symbol.startswith("typeinfo") and (
                "(" in symbol or owner_of(symbol) in all_classes):
            continue
        owner = owner_of(symbol)
        if owner.startswith(FOREIGN_PREFIXES) or symbol.startswith(FOREIGN_PREFIXES):
            continue
        if owner in others or owner in classes:
            continue
        scopes = owner.split("::")
        if any("::".join(scopes[:i]) in classes for i in range(1, len(scopes))):
            continue
        problems.append(f"{os.path.basename(lib)}: exports unmarked {symbol}")
    return problems


def check_soname(lib, base):
    """An interface change must not load into a program built for the old
    one: the object name carries the version."""
    result = subprocess.run(["objdump", "-p", lib], capture_output=True,
                            text=True, check=True)
    m = re.search(r"^\s*SONAME\s+(\S+)", result.stdout, re.M)
    if not m or not re.fullmatch(re.escape(base) + r"\.\d+(\.\d+)*", m.group(1)):
        return [f"{os.path.basename(lib)}: SONAME {m.group(1) if m else 'missing'} "
                "carries no version"]
    return []


def check_headers(incroot):
    problems = []
    libdirs = [os.path.join(incroot, d) for d in sorted(os.listdir(incroot))]
    for libdir in libdirs:
        for dirpath, _, files in os.walk(libdir):
            for name in files:
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, incroot)
                if name.endswith("_p.h"):
                    problems.append(f"{rel}: internal header installed")
                    continue
                with open(path, errors="replace") as f:
                    text = f.read()
                for inc in INCLUDE_RE.findall(text):
                    here = os.path.join(dirpath, inc)
                    found = os.path.exists(here) or any(
                        os.path.exists(os.path.join(d, inc)) for d in libdirs)
                    if not found:
                        problems.append(f"{rel}: includes \"{inc}\", which is not installed")
    return problems


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build, prefix = sys.argv[1], sys.argv[2]
    # Library file name -> (source folder, export macro).
    libraries = {}
    with open(os.path.join(build, "zorv-libraries.txt")) as f:
        for line in f:
            if line.strip():
                target, folder, macro = line.split()
                libraries[f"lib{target}.so"] = (folder, macro)
    problems = []
    incroot = os.path.join(prefix, "include", "zorvtv")
    if not os.path.isdir(incroot):
        problems.append(f"{incroot}: no headers installed")
    else:
        problems += check_headers(incroot)
    # The library files themselves, whatever version suffix they carry.
    libs = {}
    for dirpath, _, files in os.walk(prefix):
        for f in files:
            path = os.path.join(dirpath, f)
            base = re.sub(r"(\.so)[.\d]*$", r"\1", f)
            if base in libraries and not os.path.islink(path):
                libs[base] = path
    problems += [f"{m}: not installed" for m in sorted(set(libraries) - set(libs))]
    marked = {base: exported_names(*libraries[base]) for base in libs}
    all_classes = set().union(*(c for c, _ in marked.values()))
    for base, lib in sorted(libs.items()):
        classes, others = marked[base]
        problems += check_symbols(lib, classes, others, all_classes)
        problems += check_soname(lib, base)
    for p in problems:
        print(p)
    print(f"install check: {len(problems)} problem(s) in {len(libs)} libraries")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
