# SPDX-License-Identifier: MIT
"""The map of the code in CONTRIBUTING.md names only what exists, in the code's order:
check_map.py SOURCE.

In the map's section, every name in backticks is checked against the checkout: a path must
exist (a bare file name somewhere in the tree), a class must have its header or a declaration,
`Class::member` must be declared in that class's header, and any other name must occur in the
code. Qt's own classes and command-line options are left alone.

The traced click, the section's numbered list, must also follow the code's order: wherever the
body of a function the list names calls two or more functions the list names after it, its first
calls of them come in the list's order. A call counts where it is made, directly or through a
function the list does not name (two such calls deep), once its arguments are worked out; a call
inside a lambda does not count, as it runs later. Branches count in the order the code's text
gives them. Calls are known by the function's name, and by the class where the call or its
receiver's name says it (starter.start( is ProgramStarter's, not DetachedSpawn's), as a reader
follows them."""

import re
import subprocess
import sys
from pathlib import Path

SECTION = "## The map of the code"


def map_section(text):
    start = text.index(SECTION)
    end = text.find("\n## ", start + len(SECTION))
    return text[start:end if end != -1 else len(text)]


def click_steps(root):
    """The numbered steps of the traced click, each step as one text."""
    steps, current = [], None
    for line in map_section((root / "CONTRIBUTING.md").read_text()).splitlines():
        if re.match(r"\d+\. ", line):
            current = [line]
            steps.append(current)
        elif current is not None and line.startswith("   ") and line.strip():
            current.append(line)
        else:
            current = None
    return [" ".join(step) for step in steps]


def blanked(code):
    """The code with its comments and literals blanked, every offset kept."""
    spaces = lambda match: re.sub(r"[^\n]", " ", match.group(0))
    return re.sub(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\\n])*\"|'(?:\\.|[^'\\\n])*'", spaces, code,
                  flags=re.S)


def matching(code, start, opening, closing):
    """The offset just past the bracket that closes the one at start."""
    depth = 0
    for offset in range(start, len(code)):
        if code[offset] == opening:
            depth += 1
        elif code[offset] == closing:
            depth -= 1
            if depth == 0:
                return offset + 1
    return len(code)


def body_after(code, start):
    """The body of the function whose parameter list opens at start, or None for no definition."""
    offset = matching(code, start, "(", ")")
    depth = 0
    while offset < len(code):
        char = code[offset]
        if char == "(":
            depth += 1
        elif char == ")":
            depth -= 1
        elif (char == ";" and depth == 0) or depth < 0:
            return None
        elif char == "{" and depth == 0:
            # A member's brace initialiser in a constructor's list, or the body.
            if re.search(r"\w\s*$", code[:offset]) and ":" in code[start:offset].split(")", 1)[-1]:
                offset = matching(code, offset, "{", "}")
                continue
            return code[offset:matching(code, offset, "{", "}")]
        offset += 1
    return None


def without_lambdas(body):
    """The body with the bodies of its lambdas blanked: what they call runs later."""
    for intro in reversed(list(re.finditer(r"(?<=[(,={\s])\[[^\[\]]*\]", body))):
        rest = re.match(r"\s*(\([^()]*(?:\([^()]*\)[^()]*)*\))?[\s\w:&*<>-]*\{", body[intro.end():])
        if rest:
            opening = intro.end() + rest.end() - 1
            closing = matching(body, opening, "{", "}")
            body = body[:opening + 1] + re.sub(r"[^\n]", " ", body[opening + 1:closing - 1]) + \
                body[closing - 1:]
    return body


CALL = re.compile(r"(?:(\w+)::|(\w+)?(?:\.|->)|(?<=[\s(!]))(~?\w+)\(")


def order_errors(steps, root, files):
    """Where a function body of the click calls the functions of later steps out of order."""
    named = []  # (class, function, step), in the order the steps name them
    for number, step in enumerate(steps, 1):
        for cls, function in re.findall(r"`(\w+)::(~?\w+)(?:\(\w*\))?`", step):
            if (cls, function) not in [(c, f) for c, f, _ in named]:
                named.append((cls, function, number))
    order = {(cls, function): index for index, (cls, function, _) in enumerate(named)}
    step_of = {(cls, function): step for cls, function, step in named}
    sources = {name: blanked((root / name).read_text(errors="replace")) for name in files
               if re.match(r"(app|toolbar|settings)/.*\.cpp$", name)}
    definitions = {}  # function name: [(class, body, file, line)]
    for name, code in sources.items():
        # A definition starts a line, as .clang-format lays it out; calls are indented.
        for match in re.finditer(r"^(?:[\w:<>,*&]+\s+)*?(\w+)::(~?\w+)\(", code, re.M):
            body = body_after(code, match.end() - 1)
            if body is not None:
                line = code.count("\n", 0, match.start()) + 1
                definitions.setdefault(match.group(2), []).append(
                    (match.group(1), without_lambdas(body), name, line))

    def reached(body, depth, through=""):
        """Each function of the click that the body calls: where, and through what."""
        found = {}
        for call in CALL.finditer(body):
            qualifier, receiver, function = call.groups()
            # A call happens once its arguments are worked out.
            made = matching(body, call.end() - 1, "(", ")")
            # m_desktop.end( is Desktop's: where the receiver's name says whose function it is,
            # only that class's count; m_deadline->start( is none of the click's.
            said = (receiver or "").lower().removeprefix("m_")

            def whose(cls):
                return qualifier in (None, cls) and said in cls.lower()

            targets = [key for key in order if key[1] == function and whose(key[0])]
            if targets:
                for key in targets:
                    found.setdefault(key, (made, through))
            elif depth > 0 and not any(key[1] == function for key in order):
                for cls, inner, _, _ in definitions.get(function, []):
                    if whose(cls):
                        for key, (_, how) in reached(inner, depth - 1,
                                                     through or f"{cls}::{function}").items():
                            found.setdefault(key, (made, how))
        return found

    def text(key):
        return f"{key[0]}::{key[1]}"

    errors = []
    for cls, function, _ in named:
        own = (cls, function)
        for defined, body, name, line in definitions.get(function, []):
            if defined != cls:
                continue
            later = sorted((order[target], target, where)
                           for target, where in reached(body, 2).items()
                           if order[target] > order[own])
            for index, (_, second, (then, via)) in enumerate(later):
                # The first function of the steps before that is called after it.
                first = next((target for _, target, (at, _) in later[:index] if at > then), None)
                if first is not None:
                    errors.append(
                        f"step {step_of[first]} `{text(first)}` comes before step "
                        f"{step_of[second]} `{text(second)}`, but {text(own)} ({name}:{line}) "
                        f"calls {text(second)}" + (f" (through {via})" if via else "") +
                        f" before {text(first)}")
    return errors


def tracked(source):
    listed = subprocess.run(
        ["git", "-C", source, "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
        capture_output=True, check=True).stdout.decode().split("\0")
    return [name for name in listed if name and (Path(source) / name).is_file()]


def main(source):
    root = Path(source)
    files = tracked(source)
    code = {name: (root / name).read_text(errors="replace") for name in files
            if not name.endswith(".md") and re.search(r"\.(h|cpp|c|py|txt|json|in)$|/run$", name)}
    names = {Path(name).name for name in files} | {part for name in files
                                                    for part in Path(name).parents}
    headers = {Path(name).stem: text for name, text in code.items() if name.endswith(".h")}
    anywhere = "\n".join(code.values())

    def declared(cls):
        return cls in headers or re.search(rf"\b(class|struct)\s+{cls}\b", anywhere)

    wrong = []
    for token in sorted(set(re.findall(r"`([^`\n]+)`", map_section((root / "CONTRIBUTING.md")
                                                                  .read_text())))):
        name = re.sub(r"\(.*\)$", "", token)
        if token.startswith("-") or re.match(r"Q[A-Z]", token) or re.search(r"[\s*<>…]", name):
            continue
        if "/" in name or re.search(r"\.\w+$", name):
            path = name.rstrip("/")
            if not ((root / path).exists() or Path(path) in names or path in names):
                wrong.append(f"{token}: no such file or folder")
        elif "::" in name:
            cls, member = name.split("::", 1)
            if cls not in headers:
                wrong.append(f"{token}: no header {cls}.h")
            elif not re.search(rf"\b{re.escape(member)}\b", headers[cls]):
                wrong.append(f"{token}: {cls}.h declares no {member}")
        elif re.fullmatch(r"[A-Z]\w*", name):
            # An object name such as Form3 is spelt "Form%1" where the windows are numbered.
            stem = re.sub(r"\d+$", "", name)
            if not (declared(name) or f'"{name}"' in anywhere or f'"{stem}%1"' in anywhere):
                wrong.append(f"{token}: no such class or object name")
        elif not (re.search(rf"\b{name}\b", anywhere) if re.fullmatch(r"\w+", name)
                  else name in anywhere):
            wrong.append(f"{token}: named nowhere in the code")
    wrong += order_errors(click_steps(root), root, files)
    for line in wrong:
        print(line, flush=True)
    if wrong:
        sys.exit(f"check_map: {len(wrong)} fault(s) in CONTRIBUTING.md's map: a name not in the "
                 "code, or a step out of the code's order")
    print("check_map: every name of the map is in the code, and the click's steps in its order")


if __name__ == "__main__":
    main(*sys.argv[1:])
