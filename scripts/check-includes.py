#!/usr/bin/env python3
"""Checks the component graph the build declares against the code.

Reads the targets the configure step recorded (<build>/components/*.json: name,
kind, folder, Qt or not, declared DEPS) and fails when
  - a file includes a header of a library its target does not declare in DEPS
    (its own library's headers aside);
  - a Qt-free library includes a Qt header;
  - a file under Sources/ or ProbeApp/ includes a header of a layer above its
    own (the layer map in docs/architecture.md);
  - a client library (Sources/SpeedTest, Sources/LoadEngine) links a
    ProbeServer library, directly or through another library;
  - the libraries' DEPS form a cycle;
  - two folders under Sources/, neither inside the other, include each
    other's headers (a knot: each folder must stand on the ones below it);
  - a file under Sources/ closes a descriptor itself instead of through
    UniqueFd.

Usage: scripts/check-includes.py [build folder]   (default: build/default)
"""

import json
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
RAW_CLOSE = re.compile(r'(^|[^\w.>])::close\s*\(', re.MULTILINE)
CLIENT_ROOTS = ("Sources/SpeedTest", "Sources/LoadEngine")
SERVER_ROOT = "Sources/ProbeServer"
DESCRIPTOR_OWNER = "Sources/Platform/UniqueFd.cpp"
# The layer map, bottom up; the longest matching folder decides. The screens
# under SpeedTest, the load charts and the report's print sit on the Qt side,
# above the design system they use.
LAYERS = (
    ("Sources/Base", 0),
    ("Sources/Platform", 1),
    ("Sources/LanCore", 2),
    ("Sources/ProbeServer", 3),
    ("Sources/LoadEngine", 3),
    ("Sources/SpeedTest", 3),
    ("Sources/DesignSystem", 4),
    ("Sources/SpeedTest/Views", 5),
    ("Sources/SpeedTest/Load/Views", 5),
    ("Sources/SpeedTest/Load/Charts", 5),
    ("Sources/SpeedTest/Map/PathMapScreen", 5),
    ("Sources/SpeedTest/Map/PathMapViews", 5),
    ("Sources/SpeedTest/Load/Report/PDF", 5),
    ("Sources/ProbeMenuBar", 6),
    ("ProbeApp", 7),
)


def relative(path):
    return Path(path).resolve().relative_to(ROOT).as_posix()


def under(folder, root):
    return folder == root or folder.startswith(root + "/")


def load_targets(build):
    records = sorted((build / "components").glob("*.json"))
    if not records:
        sys.exit(f"check-includes: no target records in {build}/components (configure first)")
    targets = {}
    for record in records:
        target = json.loads(record.read_text())
        target["folder"] = relative(target["folder"])
        targets[target["name"]] = target
    return targets


def layer(folder):
    """The folder's row in the layer map, or None outside it (tests, tools)."""
    best = None
    for root, rank in LAYERS:
        if under(folder, root) and (best is None or len(root) > len(best[0])):
            best = (root, rank)
    return best


def header_owner(include, libraries_by_folder):
    """The library whose folder holds the included header, if any."""
    for top in ("Sources", "Tests"):
        candidate = ROOT / top / include
        if candidate.is_file():
            return libraries_by_folder.get(relative(candidate.parent))
    return None


def find_cycle(libraries):
    state = {}
    stack = []

    def visit(name):
        state[name] = "open"
        stack.append(name)
        for dep in libraries[name]["deps"]:
            if dep not in libraries:
                continue
            if state.get(dep) == "open":
                return stack[stack.index(dep):] + [dep]
            if dep not in state:
                cycle = visit(dep)
                if cycle:
                    return cycle
        stack.pop()
        state[name] = "done"
        return None

    for name in sorted(libraries):
        if name not in state:
            cycle = visit(name)
            if cycle:
                return cycle
    return None


def folder_knots():
    """Pairs of folders under Sources/ whose files include each other's headers,
    with one include each way. An include counts for the two children of the
    deepest folder holding both ends, so a knot shows at any depth (two
    subfolders' files knot their parents too), and a folder using its own
    subfolders, or its parent's files, is no knot."""
    arrows = {}
    for source in sorted((ROOT / "Sources").rglob("*.[ch]pp")):
        own = relative(source.parent).split("/")
        for kind, include in INCLUDE.findall(source.read_text(errors="replace")):
            header = ROOT / "Sources" / include
            if kind == "<" or not header.is_file():
                continue
            theirs = relative(header.parent).split("/")
            common = 0
            while common < min(len(own), len(theirs)) and own[common] == theirs[common]:
                common += 1
            if common in (len(own), len(theirs)):
                continue
            arrow = ("/".join(own[:common + 1]), "/".join(theirs[:common + 1]))
            arrows.setdefault(arrow, f"{relative(source)} includes \"{include}\"")
    return [(a, b, arrows[(a, b)], arrows[(b, a)])
            for a, b in sorted(arrows) if a < b and (b, a) in arrows]


def closure(name, libraries):
    seen, todo = set(), [name]
    while todo:
        for dep in libraries[todo.pop()]["deps"]:
            if dep in libraries and dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def main():
    build = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "default"
    targets = load_targets(build.resolve())
    libraries = {n: t for n, t in targets.items() if t["kind"] == "library"}
    libraries_by_folder = {t["folder"]: n for n, t in libraries.items()}
    problems = []

    for name, target in sorted(targets.items()):
        folder = ROOT / target["folder"]
        declared = set(target["deps"]) | {name}
        for source in sorted(list(folder.glob("*.cpp")) + list(folder.glob("*.hpp"))):
            text = source.read_text(errors="replace")
            for kind, include in INCLUDE.findall(text):
                if kind == "<":
                    if target["kind"] == "library" and not target["qt"] and re.match(r"Q[A-Za-z]*(/|$)", include):
                        problems.append(f"{relative(source)}: includes <{include}>, but {name} is a Qt-free library")
                    continue
                owner = header_owner(include, libraries_by_folder)
                if owner and owner not in declared:
                    problems.append(f"{relative(source)}: includes \"{include}\" of {owner}, "
                                    f"which {name} does not declare")
                own, theirs = layer(target["folder"]), owner and layer(libraries[owner]["folder"])
                if own and theirs and theirs[1] > own[1]:
                    problems.append(f"{relative(source)}: includes \"{include}\" of {owner}: an arrow up "
                                    f"from {own[0]} to {theirs[0]}")

    for name, library in sorted(libraries.items()):
        if any(under(library["folder"], root) for root in CLIENT_ROOTS):
            for dep in sorted(closure(name, libraries)):
                if under(libraries[dep]["folder"], SERVER_ROOT):
                    problems.append(f"{name}: a client library, links the server library {dep}")

    cycle = find_cycle(libraries)
    if cycle:
        problems.append("library cycle: " + " -> ".join(cycle))

    for one, other, there, back in folder_knots():
        problems.append(f"{one} and {other} include each other (a knot): {there}; {back}")

    for source in sorted((ROOT / "Sources").rglob("*.[ch]pp")):
        if relative(source) == DESCRIPTOR_OWNER:
            continue
        text = source.read_text(errors="replace")
        for match in RAW_CLOSE.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            problems.append(f"{relative(source)}:{line}: closes a descriptor itself; UniqueFd owns descriptors")

    for problem in problems:
        print(problem)
    if problems:
        print(f"check-includes: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"check-includes: {len(targets)} targets, {len(libraries)} libraries: the graph holds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
