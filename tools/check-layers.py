#!/usr/bin/env python3
"""Checks that the library folders include only their own and lower layers.

Layers, lowest first:

    platform, base, codec, pdf, ps, resources,
    kinds (color, graphics, fonts, xobjects), page, api

Every `#include "X/..."` of a .h or .cpp file under a library folder, X being
a library folder, must name the file's own folder or a lower layer. The four
kind folders share a layer: they may include one another as long as the
graph of those includes has no cycle; every include on a cycle is reported,
with the cycle.

--allow FILE names includes to let pass for now, one "source included" pair
of root-relative paths a line (blank lines and # comments ignored). Allowed
includes count for nothing, not even for the cycle among the kinds. Entries
that match no include are listed so that the list can shrink.

Exit status: 1 when a violation is found, 2 on a usage or input error, else 0.
"""

import argparse
import os
import re
import sys
import tempfile

LAYERS = [
    ("platform", ["platform"]),
    ("base", ["base"]),
    ("codec", ["codec"]),
    ("pdf", ["pdf"]),
    ("ps", ["ps"]),
    ("resources", ["resources"]),
    ("kinds", ["color", "graphics", "fonts", "xobjects"]),
    ("page", ["page"]),
    ("api", ["api"]),
]
KIND_LAYER = "kinds"

# folder -> (layer index, layer name)
FOLDER_LAYER = {
    folder: (index, name)
    for index, (name, folders) in enumerate(LAYERS)
    for folder in folders
}

SOURCE_SUFFIXES = (".h", ".cpp")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def scan_includes(root):
    """Yields (source path, line number, included path) for every quoted
    include of a library folder's source that names a library folder."""
    for folder in sorted(FOLDER_LAYER):
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for directory, subdirs, files in os.walk(top):
            subdirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as handle:
                    for number, line in enumerate(handle, 1):
                        match = INCLUDE_RE.match(line)
                        if match is None:
                            continue
                        included = match.group(1)
                        head = included.split("/", 1)[0]
                        if "/" in included and head in FOLDER_LAYER:
                            yield rel, number, included


def read_allowed(path):
    """The set of (source, included) pairs of an allow file."""
    allowed = set()
    with open(path, encoding="utf-8") as handle:
        for number, raw in enumerate(handle, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            if len(parts) != 2:
                raise ValueError(f"{path}:{number}: expected 'source-file included-file'")
            allowed.add((parts[0], parts[1]))
    return allowed


def find_cycles(edges):
    """Strongly connected components of more than one folder in the graph
    {folder: set(folders)}, each as a sorted list (Tarjan's algorithm)."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    components = []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for succ in sorted(edges.get(node, ())):
            if succ not in index:
                visit(succ)
                low[node] = min(low[node], low[succ])
            elif succ in on_stack:
                low[node] = min(low[node], index[succ])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                components.append(sorted(component))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return components


def cycle_text(component, edges):
    """One cycle through the component's first folder, as "a -> b -> a"."""
    members = set(component)
    start = component[0]
    # Breadth-first search back to the start within the component.
    previous = {start: None}
    queue = [start]
    for node in queue:
        for succ in sorted(edges.get(node, ())):
            if succ not in members:
                continue
            if succ == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                path.reverse()
                return " -> ".join(path + [start])
            if succ not in previous:
                previous[succ] = node
                queue.append(succ)
    return " -> ".join(component)


def check(root, allowed, out):
    """Writes the report to out; returns the number of violations."""
    violations = []  # (source, line, message, folder pair)
    used_allowances = set()
    kind_edges = {}  # folder -> set of folders
    kind_includes = []  # (source, line, included, from folder, to folder)

    for source, number, included in scan_includes(root):
        source_folder = source.split("/", 1)[0]
        target_folder = included.split("/", 1)[0]
        if source_folder == target_folder:
            continue
        if (source, included) in allowed:
            used_allowances.add((source, included))
            continue
        source_index, source_layer = FOLDER_LAYER[source_folder]
        target_index, target_layer = FOLDER_LAYER[target_folder]
        if target_index > source_index:
            violations.append((source, number,
                               f"includes {included} (layer {target_layer}) from layer {source_layer}",
                               (source_folder, target_folder)))
        elif target_index == source_index:
            # Only the kind layer holds more than one folder.
            kind_edges.setdefault(source_folder, set()).add(target_folder)
            kind_includes.append((source, number, included, source_folder, target_folder))

    cycles = find_cycles(kind_edges)
    cycle_of = {}
    for component in cycles:
        text = cycle_text(component, kind_edges)
        for folder in component:
            cycle_of[folder] = (set(component), text)
    for source, number, included, source_folder, target_folder in kind_includes:
        entry = cycle_of.get(source_folder)
        if entry is None or target_folder not in entry[0]:
            continue
        violations.append((source, number,
                           f"includes {included} (layer {KIND_LAYER}) from layer {KIND_LAYER}, "
                           f"on the cycle {entry[1]}",
                           (source_folder, target_folder)))

    violations.sort()
    for source, number, message, _ in violations:
        print(f"{source}:{number}: {message}", file=out)

    for source, included in sorted(allowed - used_allowances):
        print(f"note: allowed include not present (drop it from the list): {source} {included}",
              file=out)

    pairs = {}
    for _, _, _, pair in violations:
        pairs[pair] = pairs.get(pair, 0) + 1
    files = len({v[0] for v in violations})
    print(f"{len(violations)} violation(s) in {files} file(s); "
          f"{len(used_allowances)} allowed include(s) used", file=out)
    for (source_folder, target_folder), count in sorted(pairs.items()):
        print(f"  {source_folder} -> {target_folder}: {count}", file=out)
    for component in cycles:
        print(f"  cycle among kinds: {cycle_text(component, kind_edges)}", file=out)
    remaining = sorted(f"{a} -> {b}" for a, targets in kind_edges.items() for b in targets)
    if remaining:
        print(f"  kind -> kind includes: {', '.join(remaining)}", file=out)
    return len(violations)


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)


def self_test():
    """Runs the check over small trees with known faults."""
    import io

    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory() as root:
        write_tree(root, {
            # Allowed: own folder, lower layers, an acyclic kind include.
            "pdf/Reader.cpp": '#include "pdf/Reader.h"\n#include "base/Limits.h"\n',
            "xobjects/Image.cpp": '#include "color/Space.h"\n',
            # Upward: ps reaching api.
            "ps/Writer.cpp": '#include <string>\n\n#include "api/Session.h"\n',
            # A cycle between fonts and graphics.
            "fonts/Glyph.cpp": '#include "graphics/Path.h"\n',
            "graphics/Text.h": '#pragma once\n#include "fonts/Glyph.h"\n',
            # Not a library folder: ignored.
            "page/Page.cpp": '#include "ducto/ducto.h"\n#include "velpra.h"\n',
        })
        report = io.StringIO()
        count = check(root, set(), report)
        text = report.getvalue()
        expect(count == 3, f"three violations expected, got {count}:\n{text}")
        expect("ps/Writer.cpp:3: includes api/Session.h (layer api) from layer ps\n" in text,
               f"upward include not reported:\n{text}")
        expect("fonts/Glyph.cpp:1: includes graphics/Path.h (layer kinds) from layer kinds, "
               "on the cycle fonts -> graphics -> fonts\n" in text,
               f"cycle edge fonts -> graphics not reported:\n{text}")
        expect("graphics/Text.h:2: includes fonts/Glyph.h" in text,
               f"cycle edge graphics -> fonts not reported:\n{text}")
        expect("cycle among kinds: fonts -> graphics -> fonts" in text,
               f"cycle not summarised:\n{text}")
        expect("xobjects/Image.cpp" not in text.split("violation(s)")[0],
               f"acyclic kind include reported:\n{text}")

        # Allowing one edge of the cycle and the upward include clears both;
        # an entry that matches nothing is noted without failing.
        allow = os.path.join(root, "allowed.txt")
        with open(allow, "w", encoding="utf-8") as handle:
            handle.write("# transition\nps/Writer.cpp api/Session.h\n"
                         "graphics/Text.h fonts/Glyph.h\nps/Gone.cpp api/Gone.h\n")
        report = io.StringIO()
        count = check(root, read_allowed(allow), report)
        text = report.getvalue()
        expect(count == 0, f"allowed includes still reported:\n{text}")
        expect("ps/Gone.cpp api/Gone.h" in text, f"unused allow entry not noted:\n{text}")

        # The command line: exit status 1 with violations, 0 once allowed.
        script = os.path.abspath(__file__)
        import subprocess
        failing = subprocess.run([sys.executable, script, "--root", root],
                                 capture_output=True, text=True)
        expect(failing.returncode == 1, f"exit status {failing.returncode} with violations")
        passing = subprocess.run([sys.executable, script, "--root", root, "--allow", allow],
                                 capture_output=True, text=True)
        expect(passing.returncode == 0,
               f"exit status {passing.returncode} with everything allowed:\n{passing.stdout}")

    for failure in failures:
        print(f"self-test: {failure}", file=sys.stderr)
    print("self-test: " + ("failed" if failures else "passed"))
    return 1 if failures else 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the source tree (default: the parent of this script's folder)")
    parser.add_argument("--allow", metavar="FILE",
                        help='"source-file included-file" pairs to let pass for now')
    parser.add_argument("--self-test", action="store_true",
                        help="check the checker on small trees with known faults")
    args = parser.parse_args(argv)
    if args.self_test:
        return self_test()
    if not os.path.isdir(args.root):
        print(f"check-layers: no such folder: {args.root}", file=sys.stderr)
        return 2
    allowed = set()
    if args.allow is not None:
        try:
            allowed = read_allowed(args.allow)
        except (OSError, ValueError) as error:
            print(f"check-layers: {error}", file=sys.stderr)
            return 2
    return 1 if check(os.path.abspath(args.root), allowed, sys.stdout) else 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except BrokenPipeError:  # the reader (e.g. head) stopped early
        sys.stderr.close()
        sys.exit(1)
