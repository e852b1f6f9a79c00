#!/usr/bin/env python3
"""Prints the folder-level include graph of the base library and checks it.

Fails (exit status 1) when two or more folders of base/ include each other
through any chain, or when a file of the lower layers includes the core
context: those layers read settings and the UI-thread question through the
small interfaces in hooks/ instead, so that they can be read, tested and
reused without it.

Usage: check_include_graph.py [--verbose] [base-dir]
"""

import argparse
import os
import re
import sys

LOWER_FOLDERS = ("threads", "logging", "dates", "locale", "codecs",
                 "database", "network")
CORE_CONTEXT = "core/zorvcorecontext.h"
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def source_files(base):
    for folder, _dirs, files in os.walk(base):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(folder, name)


def includes(path):
    """The quoted includes of a file, outside comments."""
    found = []
    in_block = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if in_block:
                if "*/" not in line:
                    continue
                line = line.split("*/", 1)[1]
                in_block = False
            if "/*" in line and "*/" not in line.split("/*", 1)[1]:
                in_block = True
                line = line.split("/*", 1)[0]
            m = INCLUDE_RE.match(line)
            if m:
                found.append(m.group(1))
    return found


def folder_of(base, path):
    rel = os.path.relpath(path, base)
    parts = rel.split(os.sep)
    return parts[0] if len(parts) > 1 else None


def build_graph(base):
    """folder -> {included folder: [(file, include), ...]}, and the files
    of the lower layers that include the core context."""
    folders = {d for d in os.listdir(base)
               if os.path.isdir(os.path.join(base, d))}
    graph = {f: {} for f in folders}
    upward = []
    for path in source_files(base):
        here = folder_of(base, path)
        if here is None:
            continue
        rel = os.path.relpath(path, base)
        for inc in includes(path):
            if here in LOWER_FOLDERS and inc == CORE_CONTEXT:
                upward.append(rel)
            target = inc.split("/", 1)[0] if "/" in inc else None
            if target is None or target == here or target not in folders:
                continue
            graph[here].setdefault(target, []).append((rel, inc))
    return graph, upward


def strongly_connected(graph):
    """Tarjan's components, each a sorted list of folders."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    result = []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            result.append(sorted(component))

    sys.setrecursionlimit(max(1000, 10 * len(graph)))
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return result


def shortest_cycle(graph, members):
    """One shortest closed path inside a component, as a list of folders
    that starts and ends with the same one."""
    best = None
    for start in sorted(members):
        previous = {start: None}
        queue = [start]
        found = None
        while queue and found is None:
            node = queue.pop(0)
            for nxt in sorted(graph[node]):
                if nxt == start:
                    found = node
                    break
                if nxt in members and nxt not in previous:
                    previous[nxt] = node
                    queue.append(nxt)
        if found is None:
            continue
        path = [start]
        node = found
        while node != start:
            path.append(node)
            node = previous[node]
        path = [start] + list(reversed(path[1:])) + [start]
        if best is None or len(path) < len(best):
            best = path
    return best


def layers(graph):
    """Folders by depth: 0 includes no other folder. Only for a DAG."""
    depth = {}

    def of(node):
        if node not in depth:
            depth[node] = 1 + max((of(n) for n in graph[node]), default=-1)
        return depth[node]

    for node in graph:
        of(node)
    return depth


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("base", nargs="?",
                        default=os.path.join(os.path.dirname(
                            os.path.abspath(__file__)), "..", "base"))
    parser.add_argument("--verbose", "-v", action="store_true",
                        help="list the including files of every edge")
    args = parser.parse_args()
    base = os.path.normpath(args.base)

    graph, upward = build_graph(base)
    cycles = [c for c in strongly_connected(graph) if len(c) > 1]

    depth = layers(graph) if not cycles else {}
    order = sorted(graph, key=lambda f: (depth.get(f, 0), f))
    print("Include graph of %s (folder -> folders it includes):" % base)
    for folder in order:
        deps = sorted(graph[folder])
        level = " [%d]" % depth[folder] if depth else ""
        print("  %s%s -> %s" % (folder, level, ", ".join(deps) or "-"))
        if args.verbose:
            for dep in deps:
                for rel, inc in graph[folder][dep]:
                    print("      %s: %s" % (rel, inc))

    failed = False
    for component in cycles:
        failed = True
        members = set(component)
        print("\nCycle between folders: %s" % ", ".join(component))
        cycle = shortest_cycle(graph, members)
        for here, there in zip(cycle, cycle[1:]):
            rel, inc = graph[here][there][0]
            print("  %s -> %s  (%s includes %s)" % (here, there, rel, inc))
        inside = ["%s -> %s" % (f, d) for f in component
                  for d in sorted(graph[f]) if d in members]
        print("  edges inside: " + ", ".join(inside))
    if upward:
        failed = True
        print("\nLower layers must not include %s:" % CORE_CONTEXT)
        for rel in upward:
            print("  " + rel)

    if failed:
        return 1
    print("\nNo cycles between folders; no lower layer includes %s."
          % CORE_CONTEXT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
