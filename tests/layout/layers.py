"""The program's layers and the includes each may make. The table below is the whole configuration: a folder
may include its own headers and those of the folders it lists, nothing else of ours. A lower layer that must
reach a higher one owns a small interface that app/ implements instead of including it."""
import os
import re

# layer -> the layers it may include (besides itself), lowest first.
ALLOWED = {
    "port": [],
    "platform": ["port"],
    "services": ["port"],
    "card": ["port", "platform", "services"],
    "data": ["port", "services"],
    "training": ["port", "platform", "services", "card", "data"],
    "app": ["port", "platform", "services", "card", "data", "training"],
}

# Headers the build generates into its own include folder, by the layer whose template makes them.
GENERATED = {"KelvoVersion.h": "port"}

# Top-level folders that hold code of ours but are no layer: they sit above everything and may use it all.
NOT_LAYERS = {"tests", "bench", "tools", "resources", "scripts", "cmake", "build"}

SOURCE_SUFFIXES = (".h", ".cpp", ".h.in")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.MULTILINE)


def source_files(root, folder):
    for here, dirs, files in os.walk(os.path.join(root, folder)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(here, name)


def layer_of_include(root, including_file, delimiter, target):
    """The layer an include reaches, or None for a header not of ours (Qt, the C++ library, system)."""
    first = target.split("/", 1)[0]
    if "/" in target and first in ALLOWED:
        return first
    if delimiter == '"':
        if target in GENERATED:
            return GENERATED[target]
        beside = os.path.normpath(os.path.join(os.path.dirname(including_file), target))
        if os.path.exists(beside):
            rel = os.path.relpath(beside, root).split(os.sep)[0]
            return rel
    return None


def check(root):
    """Every offending include of the tree below root, as 'file:line: includes "x" (layer a may use: ...)'."""
    problems = []
    for entry in sorted(os.listdir(root)):
        path = os.path.join(root, entry)
        if not os.path.isdir(path) or entry.startswith(".") or entry in ALLOWED or entry in NOT_LAYERS:
            continue
        if any(True for _ in source_files(root, entry)):
            problems.append("%s/: a source folder that is not a layer (add it to the table of layers)" % entry)
    for layer, allowed in ALLOWED.items():
        for path in source_files(root, layer):
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            rel = os.path.relpath(path, root)
            for match in INCLUDE.finditer(text):
                delimiter, target = match.group(1), match.group(2)
                reached = layer_of_include(root, path, delimiter, target)
                if reached is None or reached == layer or reached in allowed:
                    continue
                line = text.count("\n", 0, match.start()) + 1
                problems.append('%s:%d: includes "%s" (%s/ may use: %s)'
                                % (rel, line, target, layer, ", ".join(allowed) or "nothing of ours"))
    return problems
