#!/usr/bin/env python3
"""The mutation check, of the module and of the project's host library.

Plants one change at a time in the code of two sets: the module's (the .cpp
files of host_interface/ and can_tx_block/) and the host library's (the .cpp
files of sim_host/, blockhost/ aside). It rebuilds what the change touches
and runs the test programs that load or link that code. Each change (a
mutant) is killed when a test program fails, crashes or runs out of time,
survives when all of them pass, or is not compiled. A mutant that survives
must be listed, with a one-line reason, in scripts/mutation_survivors.txt;
the check fails on a survivor that is not listed, and on a listed one that
no longer survives or no longer exists.

The changes: relational, arithmetic, bitwise and logical operators; integer
and floating constants and true/false; the value a function returns;
statements that call or assign, deleted; conditions of if, forced true and
false. Nothing in comments, strings, preprocessor lines or static_asserts is
changed. The headers are left alone: they hold the records and constants the
tests share with the module and the host, so a change there would change the
tests' own view as well.

The test programs: module_tests (the module loaded with dlopen), unit_tests
and allocation_tests (linked with the module's objects), blockhost_tests
(blockhost loading the module). Every one of them runs on the host library,
a shared library they load: a mutant of the host rebuilds that library
alone, a mutant of the module what links the module's objects. The Octave
suites are left out: each starts an Octave process, they make only the
command-line call, and module_tests makes every call of theirs through our
host in milliseconds.

Each worker has a copy of the source tree and a build folder of its own under
build-mutation/ (build/ is never touched), kept between runs so that a later
run rebuilds only what changed. Mutants of one file run in batches on one
worker, so a batch costs one compile of the file more than its mutants.

    python3 scripts/mutation.py                  # every mutant of both sets, one worker per core
    python3 scripts/mutation.py --set host       # the host library's alone
    python3 scripts/mutation.py --sample 0.3     # a fixed 30% and the listed survivors
    python3 scripts/mutation.py --host-sample 0.25 --seed 1   # the module's all, a fixed quarter of the host's
    python3 scripts/mutation.py --list           # the mutants, without running them
    python3 scripts/mutation.py --only sfunction.cpp --workers 2

A sample is chosen by a hash of the seed and each mutant's name: the same
seed and fraction choose the same mutants in every run.

Python 3 standard library only.
"""

import argparse
import hashlib
import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# Each set: the folders whose .cpp files it mutates (not their subfolders).
SETS = {"module": ("host_interface", "can_tx_block"), "host": ("sim_host",)}
SURVIVORS_FILE = ROOT / "scripts" / "mutation_survivors.txt"
WORK_DIR = ROOT / "build-mutation"

# Built once per worker; rebuilt per mutant of each set: what links the
# module's objects, or the host's shared library, which every test program
# loads.
SETUP_TARGETS = ["halvern_block_zeta", "module_tests", "unit_tests", "allocation_tests", "blockhost",
                 "blockhost_tests"]
MUTANT_TARGETS = {"module": ["halvern_block_zeta", "unit_tests", "allocation_tests"], "host": ["sim_host"]}
# A test program may run this many times as long as it ran on the unchanged
# tree (or --timeout seconds, when that is longer): blockhost_tests takes 29 s
# in a sanitized worker on an idle machine (fc0ac81), and ran past a flat 30 s
# time-out with 15 workers busy.
TIME_LIMIT_FACTOR = 4
# In the order they run: the quickest to kill first.
TEST_PROGRAMS = ["tests/module_tests", "tests/unit_tests", "tests/allocation/allocation_tests",
                 "tests/blockhost_tests"]
# The allocation test counts the heap itself, which the sanitizers replace:
# a sanitized build has no such program.
PLAIN_ONLY = {"allocation_tests", "tests/allocation/allocation_tests"}
# -O1 without debug information: a fraction of the compile time of the
# default build, and code optimised enough that a read the mutant makes
# wrong is not hidden by a spilled variable.
BUILD_FLAGS = "-O1"
BATCH_SIZE = 6


def cores():
    """The cores this process may run on (taskset and CI's limits included)."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1

# --- Reading C++ ---------------------------------------------------------------

TOKEN_RE = re.compile(
    r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"|(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<number>0[xX][0-9a-fA-F']*(?:\.[0-9a-fA-F']*)?(?:[pP][+-]?\d+)?[uUlLfF]*
               |(?:\d[\d']*(?:\.[\d']*)?|\.\d[\d']*)(?:[eE][+-]?\d+)?[uUlLfF]*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<punct>::|->\*?|\.\.\.|<<=|>>=|\+\+|--|<<|>>|<=|>=|==|!=|&&|\|\||[-+*/%&|^=]=|[-+*/%&|^~!=<>?:;,.(){}\[\]])
    """,
    re.S | re.X,
)


@dataclass
class Token:
    kind: str
    text: str
    start: int
    end: int


# A conditional whose code only the Windows build compiles: the check builds
# for Linux, where a change there could never be seen.
WINDOWS_ONLY_RE = re.compile(r"#\s*(?:ifdef\s+_WIN32|if\s+defined\s*\(?\s*_WIN32\s*\)?)\s*$")


def tokenize(text):
    """Code tokens only: whitespace, comments, preprocessor lines and the
    Windows build's own code dropped."""
    tokens = []
    pos = 0
    line_start = True
    # Per open conditional: (inactive here, opened by a Windows-only test)
    conditionals = []
    while pos < len(text):
        if line_start and text[pos] == "#":
            end = pos
            while True:  # the directive and its continuation lines
                newline = text.find("\n", end)
                if newline == -1:
                    end = len(text)
                    break
                if text[newline - 1] != "\\":
                    end = newline
                    break
                end = newline + 1
            directive = text[pos:end].strip()
            outer = conditionals[-1][0] if conditionals else False
            if re.match(r"#\s*if", directive):
                windows = WINDOWS_ONLY_RE.match(directive) is not None
                conditionals.append((outer or windows, windows))
            elif re.match(r"#\s*(?:else|elif)", directive) and conditionals and conditionals[-1][1]:
                parent = conditionals[-2][0] if len(conditionals) > 1 else False
                conditionals[-1] = (parent, False)
            elif re.match(r"#\s*endif", directive) and conditionals:
                conditionals.pop()
            pos = end
            continue
        if conditionals and conditionals[-1][0]:
            while pos < len(text) and text[pos] in " \t":
                pos += 1
            if pos < len(text) and text[pos] == "#":
                continue  # an indented directive: read above
            newline = text.find("\n", pos)  # a line of the Windows build's code
            pos = len(text) if newline == -1 else newline + 1
            line_start = True
            continue
        match = TOKEN_RE.match(text, pos)
        if match is None:
            raise ValueError(f"cannot read the character {text[pos]!r} at offset {pos}")
        kind = match.lastgroup if match.lastgroup != "delim" else "string"
        if kind == "ws":
            if "\n" in match.group():
                line_start = True
        elif kind != "comment":
            tokens.append(Token(kind, match.group(), match.start(), match.end()))
            line_start = False
        pos = match.end()
    return tokens


def matching(tokens, index, open_text, close_text):
    """Index of the token closing the bracket at tokens[index]."""
    depth = 0
    for i in range(index, len(tokens)):
        if tokens[i].text == open_text:
            depth += 1
        elif tokens[i].text == close_text:
            depth -= 1
            if depth == 0:
                return i
    raise ValueError(f"unbalanced {open_text} at offset {tokens[index].start}")


# --- The mutants -------------------------------------------------------------------


@dataclass
class Mutant:
    path: str          # relative to the project
    set: str           # "module" or "host"
    line: int          # 1-based, for the reader
    line_text: str     # the line as written, stripped: with the change, the mutant's name
    change: str        # what the change is, e.g. "'<' -> '<='"
    start: int
    end: int
    replacement: str
    key: str = ""      # path | line text | change, unique in the run
    status: str = ""   # killed, survived, not compiled
    detail: str = ""   # which program killed it, or the compiler's first error
    seconds: float = 0.0


RELATIONAL = {"<": ["<=", ">="], "<=": ["<", ">"], ">": [">=", "<="], ">=": [">", "<"], "==": ["!="], "!=": ["=="]}
BINARY = {"+": ["-"], "-": ["+"], "*": ["/"], "/": ["*"], "%": ["/"], "&&": ["||"], "||": ["&&"], "&": ["|"],
          "|": ["&"], "^": ["|"], "<<": [">>"], ">>": ["<<"]}
COMPOUND = {"+=": ["-="], "-=": ["+="], "*=": ["/="], "/=": ["*="], "|=": ["&="], "&=": ["|="], "^=": ["|="]}
ASSIGNMENTS = {"=", "+=", "-=", "*=", "/=", "%=", "|=", "&=", "^=", "<<=", ">>="}
NUMBER_TYPES = {"int", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t",
                "size_t", "mwIndex", "double", "float", "unsigned", "long", "short", "char", "uintptr_t"}
STATEMENT_KEYWORDS = {"return", "break", "continue", "goto", "case", "default", "if", "else", "for", "while",
                      "do", "switch", "const", "constexpr", "static", "auto", "using", "typedef", "struct",
                      "class", "enum", "namespace", "template", "extern", "throw", "try", "catch", "delete",
                      "new", "volatile"}
NOT_FUNCTIONS = {"if", "for", "while", "switch", "catch", "sizeof", "alignof", "return", "static_assert"}


def spaced(text, token):
    """A binary operator as clang-format lays it out: a space on each side."""
    return token.start > 0 and text[token.start - 1] in " \t\n" and token.end < len(text) and \
        text[token.end] in " \t\n"


def excluded_spans(tokens):
    """static_assert(...) and [[attribute]] spans: tokens there are never changed."""
    spans = []
    for i, tok in enumerate(tokens):
        if tok.text == "static_assert" and i + 1 < len(tokens) and tokens[i + 1].text == "(":
            spans.append((tok.start, tokens[matching(tokens, i + 1, "(", ")")].end))
        if tok.text == "[" and i + 1 < len(tokens) and tokens[i + 1].text == "[":
            close = i + 2
            while close < len(tokens) and tokens[close].text != "]":
                close += 1
            spans.append((tok.start, tokens[min(close + 1, len(tokens) - 1)].end))
    return spans


def mutate_number(text):
    """The constant changed: 0 and 1 swap, any other whole number grows by
    one, a fraction or a double beyond 2^53 doubles."""
    literal = text.replace("'", "")
    hexadecimal = literal.lower().startswith("0x")
    is_float = "p" in literal.lower() if hexadecimal else ("." in literal or "e" in literal.lower())
    body = literal.rstrip("uUlL" if hexadecimal and not is_float else "uUlLfF")
    suffix = literal[len(body):]
    if not is_float:
        value = int(body, 16 if hexadecimal else 10)
        new = 1 if value == 0 else 0 if value == 1 else value + 1
        return (hex(new) if hexadecimal else str(new)) + suffix
    value = float.fromhex(body) if hexadecimal else float(body)
    if value == 0.0:
        new = 1.0
    elif value == int(value) and abs(value) < 2.0 ** 53:
        new = value + 1.0
    else:
        new = value * 2.0
    return (float.hex(new) if hexadecimal else repr(new)) + suffix


def function_return_kind(tokens, brace):
    """For the '{' at tokens[brace]: 'bool', 'pointer', 'number', 'void' or
    'other' when it opens a function body, None when it opens anything else
    (a lambda's body included)."""
    j = brace - 1
    while j >= 0 and tokens[j].text in ("const", "noexcept", "override", "final"):
        j -= 1
    if j < 0 or tokens[j].text != ")":
        return None
    depth = 0
    k = j
    while k >= 0:
        if tokens[k].text == ")":
            depth += 1
        elif tokens[k].text == "(":
            depth -= 1
            if depth == 0:
                break
        k -= 1
    name = k - 1
    if name < 0 or tokens[name].kind != "ident" or tokens[name].text in NOT_FUNCTIONS:
        return None
    begin = name - 1
    while begin >= 0 and tokens[begin].text not in (";", "}", "{", ")") and tokens[begin].kind != "string":
        begin -= 1
    words = [t.text for t in tokens[begin + 1: name]]
    while words and words[-1] == "::":  # Class::method
        words = words[:-2]
    if "template" in words:
        words = words[len(words) - words[::-1].index(">"):]
    words = [w for w in words if w not in ("static", "inline", "constexpr", "extern", "MODULE_EXPORT", "[", "]",
                                           "noreturn", "nodiscard", "likely")]
    if not words:
        return None  # a constructor or a call
    if words[-1] in ("*", "&"):
        return "pointer" if words[-1] == "*" else "other"
    if words == ["void"]:
        return "void"
    if words[-1] == "bool":
        return "bool"
    if words[-1] in NUMBER_TYPES:
        return "number"
    return "other"


def statement_start(tokens, i):
    """True when tokens[i] begins a statement: after ';', '{', '}' or a case label."""
    if i == 0:
        return True
    prev = tokens[i - 1].text
    if prev in (";", "{", "}"):
        return True
    if prev == ":" and i >= 2:  # a case or default label
        k = i - 2
        while k >= 0 and tokens[k].text not in (";", "{", "}"):
            k -= 1
        return k + 1 < len(tokens) and tokens[k + 1].text in ("case", "default")
    return False


def expression_statement(tokens, i, end):
    """True for tokens[i:end] (without the ';') being a call or an assignment."""
    body = tokens[i:end]
    if not body or body[0].kind != "ident" and body[0].text != "*" or body[0].text in STATEMENT_KEYWORDS:
        return False
    k = 1 if body[0].text == "*" else 0
    if k >= len(body) or body[k].kind != "ident":
        return False
    k += 1
    while k < len(body):
        t = body[k].text
        if t in (".", "->", "::") and k + 1 < len(body) and body[k + 1].kind == "ident":
            k += 2
        elif t == "[":
            depth = 0
            while k < len(body):
                depth += body[k].text == "["
                depth -= body[k].text == "]"
                k += 1
                if depth == 0:
                    break
        else:
            break
    if k >= len(body):
        return False
    if body[k].text in ASSIGNMENTS:
        return True
    if body[k].text == "(":
        depth = 0
        for m in range(k, len(body)):
            depth += body[m].text == "("
            depth -= body[m].text == ")"
            if depth == 0:
                return m == len(body) - 1
    return False


def mutants_of(path, text):
    tokens = tokenize(text)
    spans = excluded_spans(tokens)

    def excluded(tok):
        return any(a <= tok.start < b for a, b in spans)

    found = []

    def add(tok_start, tok_end, replacement, change):
        found.append((tok_start, tok_end, replacement, change))

    # Function bodies, for the kind of value each return gives.
    stack = []  # per open brace: the kind of function it opens, or None
    kinds = {}  # token index of a 'return' -> kind of its function
    for i, tok in enumerate(tokens):
        if tok.text == "{":
            kind = function_return_kind(tokens, i)
            if kind is None:
                if i > 0 and tokens[i - 1].text == ")" and _is_lambda(tokens, i - 1):
                    kind = "lambda"  # its returns are not the function's
                elif stack:
                    kind = stack[-1]  # a block inside the function, or nothing
            stack.append(kind)
        elif tok.text == "}":
            if stack:
                stack.pop()
        elif tok.text == "return" and stack:
            kinds[i] = stack[-1]

    for i, tok in enumerate(tokens):
        if excluded(tok):
            continue
        t = tok.text
        if tok.kind == "punct":
            if t in RELATIONAL and spaced(text, tok):
                for r in RELATIONAL[t]:
                    add(tok.start, tok.end, r, f"'{t}' -> '{r}'")
            elif t in BINARY and spaced(text, tok):
                for r in BINARY[t]:
                    add(tok.start, tok.end, r, f"'{t}' -> '{r}'")
            elif t in COMPOUND and spaced(text, tok):
                for r in COMPOUND[t]:
                    add(tok.start, tok.end, r, f"'{t}' -> '{r}'")
            elif t in ("!", "~") and tok.end < len(text) and text[tok.end] not in " =":
                add(tok.start, tok.end, "", f"'{t}' removed")
        elif tok.kind == "number":
            r = mutate_number(t)
            if r != t:
                add(tok.start, tok.end, r, f"{t} -> {r}")
        elif t in ("true", "false"):
            r = "false" if t == "true" else "true"
            add(tok.start, tok.end, r, f"{t} -> {r}")
        elif t == "if" and i + 1 < len(tokens) and tokens[i + 1].text == "(":
            close = matching(tokens, i + 1, "(", ")")
            inner = text[tokens[i + 1].end:tokens[close].start]
            if inner not in ("true", "false"):
                for forced in ("true", "false"):
                    add(tokens[i + 1].end, tokens[close].start, forced, f"condition forced {forced}")
        elif t == "return" and kinds.get(i) in ("bool", "pointer", "number"):
            semi = i + 1
            while semi < len(tokens) and tokens[semi].text != ";":
                semi += 1
            if semi == i + 1:
                continue
            expr = text[tokens[i + 1].start:tokens[semi].start]
            kind = kinds[i]
            if kind == "bool" and expr not in ("true", "false"):
                add(tokens[i + 1].start, tokens[semi].start, f"!({expr})", "return value negated")
            elif kind == "pointer" and expr != "nullptr":
                add(tokens[i + 1].start, tokens[semi].start, "nullptr", "returns nullptr")
            elif kind == "number" and expr not in ("0", "0.0"):
                add(tokens[i + 1].start, tokens[semi].start, "0", "returns 0")
        if tok.kind == "ident" and statement_start(tokens, i):
            semi = i
            while semi < len(tokens) and tokens[semi].text not in (";", "{", "}"):
                semi += 1
            if semi < len(tokens) and tokens[semi].text == ";" and "\n" not in text[tok.start:tokens[semi].end] \
                    and expression_statement(tokens, i, semi):
                add(tok.start, tokens[semi].end, ";", "statement deleted")

    # Name each mutant by its file, its line as written and its change, so
    # that a name outlives edits elsewhere in the file.
    lines = text.split("\n")
    line_starts = [0]
    for line in lines:
        line_starts.append(line_starts[-1] + len(line) + 1)
    result = []
    for start, end, replacement, change in found:
        line = _line_of(line_starts, start)
        result.append(Mutant(path, set_of(path), line, lines[line - 1].strip(), change, start, end, replacement))
    # The same change on the same text twice: numbered in order.
    seen = {}
    for m in result:
        base = f"{m.path} | {m.line_text} | {m.change}"
        seen[base] = seen.get(base, 0) + 1
        m.key = base if seen[base] == 1 else f"{base} #{seen[base]}"
    return result


def _is_lambda(tokens, close_paren):
    depth = 0
    k = close_paren
    while k >= 0:
        if tokens[k].text == ")":
            depth += 1
        elif tokens[k].text == "(":
            depth -= 1
            if depth == 0:
                break
        k -= 1
    return k > 0 and tokens[k - 1].text == "]"


def _line_of(line_starts, offset):
    lo, hi = 0, len(line_starts) - 1
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if line_starts[mid] <= offset:
            lo = mid
        else:
            hi = mid - 1
    return lo + 1


def sources(name):
    files = []
    for folder in SETS[name]:
        files += sorted((ROOT / folder).glob("*.cpp"))
    return [f.relative_to(ROOT).as_posix() for f in files]


def set_of(path):
    folder = path.rsplit("/", 1)[0]
    return next(name for name, folders in SETS.items() if folder in folders)


def all_mutants():
    mutants = []
    for name in SETS:
        for path in sources(name):
            mutants += mutants_of(path, (ROOT / path).read_text())
    return mutants


def sampled(key, fraction, seed):
    """The same answer for a mutant in every run with the same seed: by a
    hash of the seed and its name."""
    digest = hashlib.sha256(f"{seed}|{key}".encode()).digest()
    return int.from_bytes(digest[:8], "big") / 2.0 ** 64 < fraction


# --- The listed survivors --------------------------------------------------------


def read_listed(path):
    """key -> reason, from lines 'file | line | change | reason'."""
    listed = {}
    problems = []
    if not path.exists():
        return listed, problems
    for number, raw in enumerate(path.read_text().split("\n"), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        parts = [p.strip() for p in line.split(" | ")]
        if len(parts) < 4 or not parts[-1]:
            problems.append(f"{path.name}:{number}: expected 'file | line | change | reason'")
            continue
        key = " | ".join(parts[:-1])
        reason = parts[-1]
        if not (reason.startswith("equivalent:") or reason.startswith("out of contract:")):
            problems.append(f"{path.name}:{number}: the reason starts 'equivalent:' or 'out of contract:'")
        listed[key] = reason
    return listed, problems


# --- Workers -----------------------------------------------------------------------


def tracked_files():
    out = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=ROOT,
                         check=True, capture_output=True).stdout
    return [f for f in out.decode().split("\0") if f and (ROOT / f).is_file()]


def sync_tree(destination):
    """The project's files as they are in the work tree, written only where
    they differ, so that ninja rebuilds only what changed since the last run."""
    for rel in tracked_files():
        source = ROOT / rel
        target = destination / rel
        data = source.read_bytes()
        if target.exists() and target.read_bytes() == data:
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
        shutil.copymode(source, target)


class Worker:
    def __init__(self, number, timeout, setup_jobs, sanitize, time_limit_factor):
        self.number = number
        self.time_limit_factor = time_limit_factor
        self.setup_jobs = setup_jobs
        self.timeout = timeout
        self.sanitize = sanitize
        self.dir = WORK_DIR / f"{'sanitize' if sanitize else 'plain'}-worker{number}"
        self.src = self.dir / "src"
        self.build = self.dir / "build"
        self.setup_targets = [t for t in SETUP_TARGETS if not (sanitize and t in PLAIN_ONLY)]
        self.mutant_targets = {name: [t for t in targets if not (sanitize and t in PLAIN_ONLY)]
                               for name, targets in MUTANT_TARGETS.items()}
        self.programs = [p for p in TEST_PROGRAMS if not (sanitize and p in PLAIN_ONLY)]
        self.time_limits = {}  # each program's, set from its run on the unchanged tree
        # Sets whose file was put back after a batch but not rebuilt since:
        # the next mutant's build rebuilds them too, so that a host mutant is
        # not run on a module built from the last module mutant, or the reverse.
        self.restored = set()

    def run(self, command, timeout, cwd=None):
        try:
            done = subprocess.run(command, cwd=cwd or self.build, capture_output=True, text=True,
                                  timeout=timeout, errors="replace")
            return done.returncode, done.stdout + done.stderr
        except subprocess.TimeoutExpired:
            return None, "timed out"

    def setup(self):
        sync_tree(self.src)
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        if not (self.build / "CMakeCache.txt").exists():
            code, out = self.run(["cmake", "-S", str(self.src), "-B", str(self.build), *generator,
                                  "-DCMAKE_BUILD_TYPE=MutationCheck", f"-DCMAKE_CXX_FLAGS_MUTATIONCHECK={BUILD_FLAGS}",
                                  "-DHALVERN_BUILD_TESTS=ON", "-DHALVERN_BUILD_BENCHMARKS=OFF",
                                  f"-DHALVERN_SANITIZE={'ON' if self.sanitize else 'OFF'}"],
                                 timeout=600, cwd=ROOT)
            if code != 0:
                raise RuntimeError(f"worker {self.number}: cmake failed:\n{out[-3000:]}")
        code, out = self.build_targets(self.setup_targets, timeout=3600, jobs=self.setup_jobs)
        if code != 0:
            raise RuntimeError(f"worker {self.number}: the unchanged tree does not build:\n{out[-3000:]}")
        for program in self.programs:
            started = time.monotonic()
            code, out = self.run([str(self.build / program), "--gtest_brief=1"], timeout=max(self.timeout, 600))
            if code != 0:
                raise RuntimeError(f"worker {self.number}: {program} fails on the unchanged tree:\n{out[-3000:]}")
            # A program whose unchanged run takes most of the time-out would
            # be "killed" by a loaded machine, not by its mutant.
            self.time_limits[program] = max(self.timeout, self.time_limit_factor * (time.monotonic() - started))

    def build_targets(self, targets, timeout, jobs=1):
        return self.run(["cmake", "--build", str(self.build), "--target", *targets, f"-j{jobs}"], timeout=timeout)

    def write(self, rel, text):
        path = self.src / rel
        path.write_text(text)
        now = time.time()
        os.utime(path, (now, now))  # newer than any object built from it

    def try_mutant(self, mutant, original):
        started = time.monotonic()
        mutant.detail = ""
        self.write(mutant.path, original[:mutant.start] + mutant.replacement + original[mutant.end:])
        targets = list(self.mutant_targets[mutant.set])
        for name in sorted(self.restored - {mutant.set}):
            targets += [t for t in self.mutant_targets[name] if t not in targets]
        code, out = self.build_targets(targets, timeout=600)
        if code != 0:
            mutant.status = "not compiled"
            errors = [line for line in out.split("\n") if "error" in line]
            mutant.detail = (errors[0] if errors else out.strip().split("\n")[-1])[:200]
        else:
            self.restored.clear()
            mutant.status = "survived"
            for program in self.programs:
                code, out = self.run([str(self.build / program), "--gtest_brief=1", "--gtest_fail_fast"],
                                     timeout=self.time_limits[program])
                if code != 0:
                    mutant.status = "killed"
                    mutant.detail = Path(program).name + (" timed out" if code is None else "")
                    break
        mutant.seconds = time.monotonic() - started


def run_mutants(mutants, workers, timeout, sanitize, progress, time_limit_factor=TIME_LIMIT_FACTOR):
    """Runs every mutant; fills in status and detail."""
    by_file = {}
    for m in mutants:
        by_file.setdefault(m.path, []).append(m)
    batches = queue.Queue()
    for path, group in by_file.items():
        for i in range(0, len(group), BATCH_SIZE):
            batches.put(group[i:i + BATCH_SIZE])
    # The workers set up side by side, sharing the cores between them.
    setup_jobs = max(1, cores() // workers)
    pool = [Worker(n, timeout, setup_jobs, sanitize, time_limit_factor) for n in range(workers)]
    failures = []

    def set_up(worker):
        try:
            worker.setup()
        except Exception as error:  # reported below
            failures.append(str(error))

    threads = [threading.Thread(target=set_up, args=(w,)) for w in pool]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        raise RuntimeError("\n".join(failures))

    done = [0]
    lock = threading.Lock()

    def work(worker):
        while True:
            try:
                batch = batches.get_nowait()
            except queue.Empty:
                return
            rel = batch[0].path
            original = (worker.src / rel).read_text()
            try:
                for mutant in batch:
                    worker.try_mutant(mutant, original)
                    with lock:
                        done[0] += 1
                        progress(mutant, done[0], len(mutants))
            finally:
                worker.write(rel, original)
                worker.restored.add(batch[0].set)

    threads = [threading.Thread(target=work, args=(w,)) for w in pool]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


# --- The check ---------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--workers", type=int, default=cores(), help="parallel workers (default: one per core)")
    parser.add_argument("--set", choices=[*SETS, "all"], default="all",
                        help="mutate the module's code, the host library's or both (default all)")
    parser.add_argument("--sample", type=float, default=1.0,
                        help="run this fraction of the mutants, chosen by a hash of the seed and each name, and "
                             "every listed survivor (default 1: all)")
    parser.add_argument("--host-sample", type=float,
                        help="the fraction for the host library's mutants (default: --sample)")
    parser.add_argument("--seed", default="0", help="mixed into the hash that chooses a sample (default 0)")
    parser.add_argument("--only", help="run only mutants whose name contains this text (no survivor check)")
    parser.add_argument("--timeout", type=float, default=30.0, help="the least seconds a test program may run (default 30); one "
                             f"that ran longer on the unchanged tree may run {TIME_LIMIT_FACTOR} times as long")
    parser.add_argument("--plain", action="store_true",
                        help="build without the sanitizers (and run the allocation test); the check's own build is "
                             "sanitized, so that a mutant that reads or writes out of place is killed")
    parser.add_argument("--list", action="store_true", help="print the mutants and stop")
    parser.add_argument("--report", type=Path, default=WORK_DIR / "report.txt",
                        help="where every mutant's outcome is written (default build-mutation/report.txt)")
    args = parser.parse_args()

    sets = list(SETS) if args.set == "all" else [args.set]
    fractions = {name: args.sample for name in SETS}
    if args.host_sample is not None:
        fractions["host"] = args.host_sample
    mutants = all_mutants()
    if args.list:
        for m in mutants:
            if m.set in sets:
                print(f"{m.path}:{m.line}: {m.change}: {m.line_text}")
        for name in sets:
            print(f"mutation: {name}: {sum(m.set == name for m in mutants)} mutants in {len(sources(name))} files")
        return 0

    listed, problems = read_listed(SURVIVORS_FILE)
    keys = {m.key for m in mutants}
    stale = [k for k in listed if k not in keys]
    if args.only:
        chosen = [m for m in mutants if m.set in sets and args.only in m.key]
    else:
        chosen = [m for m in mutants
                  if m.set in sets and (m.key in listed or sampled(m.key, fractions[m.set], args.seed))]

    started = time.monotonic()

    def progress(mutant, done, total):
        print(f"[{done}/{total}] {mutant.status:12} {mutant.seconds:5.1f}s  {mutant.key}"
              + (f"  ({mutant.detail})" if mutant.status != "killed" and mutant.detail else ""), flush=True)

    WORK_DIR.mkdir(exist_ok=True)
    run_mutants(chosen, max(1, args.workers), args.timeout, not args.plain, progress)
    # A time-out is the one kill a busy machine can fake: a listed survivor
    # that timed out runs once more, on one worker, with twice the time.
    retried = [m for m in chosen if m.key in listed and m.detail.endswith("timed out")]
    if retried:
        print(f"mutation: {len(retried)} listed survivors timed out; running them again on one worker", flush=True)
        run_mutants(retried, 1, 2 * args.timeout, not args.plain, progress, 2 * TIME_LIMIT_FACTOR)
    elapsed = time.monotonic() - started

    survived = [m for m in chosen if m.status == "survived"]
    unlisted = [m for m in survived if m.key not in listed]
    no_longer = [m for m in chosen if m.key in listed and m.status != "survived"]

    with open(args.report, "w") as report:
        for m in sorted(chosen, key=lambda m: (m.path, m.line)):
            report.write(f"{m.status:12} {m.path}:{m.line}: {m.change}: {m.line_text}"
                         + (f"  ({m.detail})" if m.detail else "") + "\n")

    print()
    for m in unlisted:
        print(f"mutation: SURVIVED, not listed: {m.key}")
        print(f"    at {m.path}:{m.line}; kill it with a test, or list it in "
              f"{SURVIVORS_FILE.relative_to(ROOT)} as '{m.key} | equivalent: ...' or '... | out of contract: ...'")
    if not args.only:
        for m in no_longer:
            print(f"mutation: listed but {m.status}: {m.key} (remove it from {SURVIVORS_FILE.name})")
        for k in stale:
            print(f"mutation: listed but no such mutant: {k}")
        for p in problems:
            print(f"mutation: {p}")
    for name in sets:
        of_set = [m for m in chosen if m.set == name]
        killed = [m for m in of_set if m.status == "killed"]
        timed_out = [m for m in killed if m.detail.endswith("timed out")]
        kept = [m for m in of_set if m.status == "survived"]
        not_compiled = [m for m in of_set if m.status == "not compiled"]
        sample = ""
        if fractions[name] < 1 and not args.only:
            sample = f" (sample {fractions[name]:g} by seed {args.seed}, and the listed)"
        print(f"mutation: {name}: {sum(m.set == name for m in mutants)} generated, {len(of_set)} run{sample}: "
              f"{len(killed)} killed ({len(timed_out)} by a time-out), {len(kept)} survived "
              f"({sum(m.key in listed for m in kept)} listed), {len(not_compiled)} not compiled; "
              f"{sum(m.seconds for m in of_set):.0f} s of the workers' time")
    print(f"mutation: {args.workers} workers, {elapsed:.0f} s; every outcome in {args.report}")
    failed = unlisted or (not args.only and (no_longer or stale or problems))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
